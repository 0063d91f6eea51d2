#pragma once

#include <QStringList>
#include <QTextStream>

/// Exit codes of regtool.
enum TRegToolExit : int {
    RegToolOk = 0,
    RegToolFailed = 1, ///< a missing key or value, an unreadable file or store
    RegToolUsage = 2, ///< the arguments are wrong
};

/// Runs one regtool command (the arguments without the program name):
///   query KEY [/v NAME]
///   add KEY [/v NAME /t REG_SZ|REG_EXPAND_SZ|REG_DWORD|REG_BINARY /d DATA]
///   delete KEY [/v NAME]
///   export KEY FILE
///   import FILE
/// KEY is HKCU\... or HKLM\... (or the long hive names).
int RunRegTool(const QStringList &args, QTextStream &out, QTextStream &err);
