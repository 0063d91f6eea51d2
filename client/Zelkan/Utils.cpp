/*
 * Holds the process-wide identity variables and derives from them the per-user data folder, the
 * log folder and the log file name. It also writes log lines to that file, shows messages through
 * the presenter and encodes passwords for the server. VarsInit replaces the identity and rebuilds
 * the registry root, and GetRootFolder, SetLogPath and LogFileName read ApplicationID and
 * LogPrefix, so VarsInit has to run first. The log folder is cached the first time it is needed,
 * so a later change of ApplicationID does not move it.
 */
#include "Utils.h"

#include "AnsiCodec.h"
#include "Exceptions.h"
#include "NStringUtils.h"
#include "Presenter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace Zelkan {

QString ApplicationID = QStringLiteral("ULMAR2");
QString ApplicationName = QStringLiteral("Ядро");
QString IniFileName;
// Default registry root. VarsInit rebuilds it from the new ApplicationID, while the forms and
// grids paths below keep the default id.
QString RegRootKeyPath = QStringLiteral("\\Software\\Trevan\\ULMAR2\\");
QString RegFormsPath = QStringLiteral("\\Software\\Trevan\\ULMAR2\\Forms\\");
QString RegGridsPath = QStringLiteral("\\Software\\Trevan\\ULMAR2\\Grids\\");
QString InstanceName;
QString RegName;
QString CachePrefix;
QString LogPrefix;
QString HelpPath = QStringLiteral("\\Help\\");
QString HelpFileName;
bool IsRCP = false;

const QString Dorvane = QStringLiteral("dorvane");
const QString UpdaterFileName = QStringLiteral("updater");

const TProgramIdentity ShellIdentity { QStringLiteral("ULMAR2"), QStringLiteral("Улмар 2"),
    QStringLiteral("Ulmar2Clnt.ini"), QStringLiteral("Help.chm") };
const TProgramIdentity UpdaterIdentity { QStringLiteral("ClientUpdater"), QStringLiteral("ClientUpdater"),
    QStringLiteral("Ulmar2Clnt.ini"), QString() };

namespace {

// A function-local static, so the cached folder stays empty until SetLogPath fills it.
QString &logFolder()
{
    static QString folder;
    return folder;
}

void makePath(const QString &folder)
{
    // mkpath also creates missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
}

} // namespace

void VarsInit(const TProgramIdentity &identity)
{
    ApplicationID = identity.ApplicationID;
    ApplicationName = identity.ApplicationName;
    IniFileName = identity.IniFileName;
    HelpFileName = identity.HelpFileName;
    // For example, UpdaterIdentity gives a root ending in "\ClientUpdater\".
    RegRootKeyPath = QStringLiteral("\\Software\\Trevan\\") + ApplicationID + QLatin1Char('\\');
}

QString GetRootFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base)) { // a relative value is invalid and ignored
        const QString home = qEnvironmentVariable("HOME");
        if (!QDir::isAbsolutePath(home))
            throw EInOutError(QStringLiteral("The user's application data folder is unknown: HOME is not set"));
        // Without a usable XDG_DATA_HOME the base is HOME plus "/.local/share". A HOME that is
        // empty or relative raises an error.
        base = home + QStringLiteral("/.local/share");
    }
    makePath(base);
    // cleanPath drops a trailing slash, so exactly one "/" separates the base from the id. Only
    // the base is created here; the id folder itself is not.
    return QDir::cleanPath(base) + QLatin1Char('/') + ApplicationID + QLatin1Char('/');
}

void SetLogPath()
{
    const QString folder = GetRootFolder() + QStringLiteral("ClientLog/");
    makePath(folder);
    logFolder() = folder;
}

QString LogFileName()
{
    // The folder is resolved once. Later calls only rebuild the file name from LogPrefix.
    if (logFolder().isEmpty())
        SetLogPath();
    const QString name = LogPrefix.isEmpty() ? QStringLiteral("UlmarBoot.log")
                                             : QStringLiteral("UlmarBoot_") + LogPrefix + QStringLiteral(".log");
    return logFolder() + name;
}

void LogRecord(const QString &S, bool Rewrite)
{
    QFile file(LogFileName());
    // With Rewrite the append open is skipped, so the file is truncated. Without Rewrite, a failed
    // append open is followed by a truncating open.
    const bool opened = (!Rewrite && file.open(QIODevice::WriteOnly | QIODevice::Append))
        || file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(file.fileName(), file.errorString()));
    const QByteArray line = ToAnsi(DateTimeToStr(Now()) + QLatin1Char(' ') + S) + "\r\n";
    if (file.write(line) != line.size() || !file.flush())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(file.fileName(), file.errorString()));
    file.close();
}

void LogRecord(const std::exception &E)
{
    LogRecord(ExceptionClassName(E) + QStringLiteral(": ") + ExceptionMessage(E), false);
}

int ShowMessage(const QString &Text, int Flags)
{
    return Presenter().MessageBox(ApplicationName, Text, Flags);
}

QString EncodePassword(const QString &Password)
{
    // The result is "ver3:" followed by 32 upper-case hexadecimal digits.
    return QStringLiteral("ver3:")
        + QString::fromLatin1(QCryptographicHash::hash(ToAnsi(Password), QCryptographicHash::Md5).toHex().toUpper());
}

QString ServerDateTimeStr(TDateTime value)
{
    return DateTimeToNString(value);
}

} // namespace Zelkan
