#pragma once

#include <QStringList>

/// Exit codes of ulmar.
enum TUlmarExit : int {
    UlmarOk = 0,
    UlmarFailed = 1, ///< a server or update error; its message is printed
    UlmarUsage = 2, ///< the arguments are wrong
    UlmarCancelled = 3, ///< the user (or a --no answer) cancelled
};

/// Runs one ulmar command line (without the program name). Output goes to stdout,
/// messages and errors to stderr.
int RunUlmar(const QStringList &args);
