#pragma once

#include "DateTime.h"
#include "ZelkanExport.h"

#include <QString>

#include <exception>

namespace Zelkan {

/// Process-wide identity of the running program and the names derived from it. The
/// values below are the library defaults; `VarsInit` sets the program's own identity
/// before anything else runs, and the start-up derives the instance-dependent names
/// from the command line. After start-up they do not change.
ZELKAN_EXPORT extern QString ApplicationID;
ZELKAN_EXPORT extern QString ApplicationName;
ZELKAN_EXPORT extern QString IniFileName;
ZELKAN_EXPORT extern QString RegRootKeyPath;
ZELKAN_EXPORT extern QString RegFormsPath;
ZELKAN_EXPORT extern QString RegGridsPath;
ZELKAN_EXPORT extern QString InstanceName;
ZELKAN_EXPORT extern QString RegName;
ZELKAN_EXPORT extern QString CachePrefix;
ZELKAN_EXPORT extern QString LogPrefix;
ZELKAN_EXPORT extern QString HelpPath;
ZELKAN_EXPORT extern QString HelpFileName;
ZELKAN_EXPORT extern bool IsRCP;

/// File name of the shell program; the updater starts it and the default resource
/// description lists it under this one name.
ZELKAN_EXPORT extern const QString Dorvane;

/// File name of the updater program; the shell starts it under this name.
ZELKAN_EXPORT extern const QString UpdaterFileName;

/// The values a program sets for itself.
struct TProgramIdentity
{
    QString ApplicationID;
    QString ApplicationName;
    QString IniFileName;
    QString HelpFileName;
};

ZELKAN_EXPORT extern const TProgramIdentity ShellIdentity;
ZELKAN_EXPORT extern const TProgramIdentity UpdaterIdentity;

/// Sets the program's identity; the registry root follows the application id.
ZELKAN_EXPORT void VarsInit(const TProgramIdentity &identity);

/// The per-user data folder: $XDG_DATA_HOME (default ~/.local/share), created when
/// missing, + ApplicationID + "/". Raises EInOutError when there is no such folder.
ZELKAN_EXPORT QString GetRootFolder();

/// Fixes the log folder to GetRootFolder() + "ClientLog/" and creates it with its
/// parents; raises EInOutError when that fails. Until it runs, the first log line runs it.
ZELKAN_EXPORT void SetLogPath();

/// The log file of this instance: "UlmarBoot.log", or "UlmarBoot_" + LogPrefix + ".log".
ZELKAN_EXPORT QString LogFileName();

/// Writes one line, the date and time, a blank and `S`, in Windows-1251 with CR LF. The
/// file is opened and closed for every line; `Rewrite` empties it first. Raises
/// EFOpenError or EInOutError when the file cannot be written.
ZELKAN_EXPORT void LogRecord(const QString &S, bool Rewrite = false);

/// Writes the exception as its class name, ": " and its message.
ZELKAN_EXPORT void LogRecord(const std::exception &E);

/// A modal message box, captioned with the application name, through the presenter.
ZELKAN_EXPORT int ShowMessage(const QString &Text, int Flags);

/// "ver3:" and the upper-case hexadecimal MD5 of the password's Windows-1251 bytes: the
/// form in which a password goes to the server.
ZELKAN_EXPORT QString EncodePassword(const QString &Password);

/// The date/time text of the login requests.
ZELKAN_EXPORT QString ServerDateTimeStr(TDateTime value);

} // namespace Zelkan
