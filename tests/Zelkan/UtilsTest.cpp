/*
 * Tests the shared utilities: identity globals set by VarsInit, root and log folders under
 * XDG_DATA_HOME, the log writer, message boxes through the presenter, and password encoding.
 * readAll and logMessages read the log back from its Windows-1251 bytes and strip each line's
 * timestamp. TearDown restores the shell identity, clears LogPrefix and recomputes the log path,
 * because these are process-wide globals that the tests here change.
 */
#include "Utils.h"

#include "AnsiCodec.h"
#include "Exceptions.h"
#include "NError.h"
#include "Presenter.h"
#include "QtPrinters.h"
#include "ScriptedPresenter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace Zelkan;

namespace {

// Returns an empty array when the file cannot be opened, so a missing log reads as no messages.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A log line: "dd.mm.yyyy hh:mm:ss " and the message, CR LF.
const QRegularExpression kLogLine(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d:\\d\\d)? (.*)$"));

// Every non-empty CR LF line must match kLogLine; group 2 is the message, and the time part is
// optional.
QStringList logMessages(const QString &fileName)
{
    const QString text = FromAnsi(readAll(fileName));
    QStringList messages;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = kLogLine.match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        messages.append(match.captured(2));
    }
    return messages;
}

class UtilsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        VarsInit(ShellIdentity);
        LogPrefix.clear();
        SetLogPath();
    }
    // Read when each test starts, so the root-folder test can put it back after overwriting the
    // variable.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
};

TEST_F(UtilsTest, LibraryDefaultsBeforeAnyProgramSetsItsIdentity)
{
    EXPECT_EQ(ApplicationID, QStringLiteral("ULMAR2"));
    EXPECT_EQ(ApplicationName, QStringLiteral("Ядро"));
    EXPECT_EQ(RegRootKeyPath, QStringLiteral("\\Software\\Trevan\\ULMAR2\\"));
    EXPECT_EQ(RegFormsPath, QStringLiteral("\\Software\\Trevan\\ULMAR2\\Forms\\"));
    EXPECT_EQ(RegGridsPath, QStringLiteral("\\Software\\Trevan\\ULMAR2\\Grids\\"));
    EXPECT_EQ(HelpPath, QStringLiteral("\\Help\\"));
    EXPECT_TRUE(IniFileName.isEmpty());
    EXPECT_FALSE(IsRCP);
}

TEST_F(UtilsTest, UpdaterIdentityMovesRootFolderAndRegistryRoot)
{
    // The updater identity moves the application name, ini name and registry root, but the forms
    // path stays under the shell's root.
    VarsInit(UpdaterIdentity);
    EXPECT_EQ(ApplicationName, QStringLiteral("ClientUpdater"));
    EXPECT_EQ(IniFileName, QStringLiteral("Ulmar2Clnt.ini"));
    EXPECT_EQ(RegRootKeyPath, QStringLiteral("\\Software\\Trevan\\ClientUpdater\\"));
    EXPECT_EQ(RegFormsPath, QStringLiteral("\\Software\\Trevan\\ULMAR2\\Forms\\"));
    EXPECT_EQ(GetRootFolder(), dataHome + QStringLiteral("/ClientUpdater/"));
    SetLogPath();
    EXPECT_EQ(LogFileName(), dataHome + QStringLiteral("/ClientUpdater/ClientLog/UlmarBoot.log"));
}

// A relative XDG_DATA_HOME is ignored like an unset one, falling back to HOME/.local/share, which
// gets created. EXPECT rather than ASSERT lets the final line restore the variable even when a
// check fails.
TEST_F(UtilsTest, RootFolderFallsBackToHomeWhenDataHomeIsUnsetOrRelative)
{
    VarsInit(ShellIdentity);
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(GetRootFolder(), qEnvironmentVariable("HOME") + QStringLiteral("/.local/share/ULMAR2/"));
    EXPECT_TRUE(QDir(qEnvironmentVariable("HOME") + QStringLiteral("/.local/share")).exists());
    qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
}

TEST_F(UtilsTest, LogFileNameFollowsTheInstanceName)
{
    VarsInit(ShellIdentity);
    SetLogPath();
    EXPECT_EQ(LogFileName(), dataHome + QStringLiteral("/ULMAR2/ClientLog/UlmarBoot.log"));
    EXPECT_TRUE(QDir(dataHome + QStringLiteral("/ULMAR2/ClientLog")).exists());
    LogPrefix = QStringLiteral("x");
    // A non-empty LogPrefix is appended to the base name after an underscore, and LogFileName
    // picks it up without another SetLogPath.
    EXPECT_EQ(LogFileName(), dataHome + QStringLiteral("/ULMAR2/ClientLog/UlmarBoot_x.log"));
}

TEST_F(UtilsTest, LogLinesAreAppendedInWindows1251WithCrLfAndRewriteEmptiesTheFile)
{
    SetLogPath();
    ASSERT_FALSE(QFile::exists(LogFileName()));
    LogRecord(QStringLiteral("Старт клиента"));
    LogRecord(QStringLiteral("second"));
    EXPECT_EQ(logMessages(LogFileName()), QStringList({ QStringLiteral("Старт клиента"), QStringLiteral("second") }));
    const QByteArray bytes = readAll(LogFileName());
    EXPECT_TRUE(bytes.contains(QByteArray("\xD1\xF2\xE0\xF0\xF2 ", 6))) << "\"Старт\" in Windows-1251";
    // Exactly one CR LF per record, two in all.
    EXPECT_EQ(bytes.count("\r\n"), 2);

    // A true second argument rewrites the file, so only the new record is left.
    LogRecord(QStringLiteral("fresh"), true);
    EXPECT_EQ(logMessages(LogFileName()), QStringList({ QStringLiteral("fresh") }));
}

TEST_F(UtilsTest, LoggedExceptionIsClassNameColonAndMessage)
{
    // Each exception is logged as its class name, a colon and its message, with std exceptions
    // under Exception. Unlike GetErrorMsg, the ENError line keeps its ALTERMSG part.
    LogRecord(QStringLiteral("start"), true);
    LogRecord(ENError::Create(QStringLiteral("m<ALTERMSG>a"), 3));
    LogRecord(EAbort());
    LogRecord(std::runtime_error("std failure"));
    EXPECT_EQ(logMessages(LogFileName()),
        QStringList({ QStringLiteral("start"), QStringLiteral("ENError: m<ALTERMSG>a"),
            QStringLiteral("EAbort: Operation aborted"), QStringLiteral("Exception: std failure") }));
}

TEST_F(UtilsTest, UnwritableLogFileRaisesToTheCaller)
{
    SetLogPath();
    LogPrefix = QStringLiteral("blocked");
    ASSERT_TRUE(QDir().mkpath(LogFileName())); // a folder where the file should be
    // The open failure propagates to the caller as EFOpenError.
    EXPECT_THROW(LogRecord(QStringLiteral("lost")), EFOpenError);
}

TEST_F(UtilsTest, UncreatableLogFolderRaises)
{
    // Recreating the data home with a file where the program's folder should be makes SetLogPath
    // raise EInOutError. The file is then removed so later tests can create the folder.
    QFile blocker(dataHome + QStringLiteral("/ULMAR2"));
    ASSERT_TRUE(QDir(dataHome).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(dataHome));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_THROW(SetLogPath(), EInOutError);
    ASSERT_TRUE(blocker.remove());
}

TEST_F(UtilsTest, ShowMessageAsksThePresenterWithTheApplicationName)
{
    ScriptedPresenter presenter;
    presenter.Expect(QStringLiteral("Продолжить?"), IDYES);
    // The combined flags reach the presenter unchanged as 0x2024, with ApplicationName as the
    // caption.
    EXPECT_EQ(ShowMessage(QStringLiteral("Продолжить?"), MB_YESNO + MB_ICONQUESTION + MB_TASKMODAL), IDYES);
    ASSERT_EQ(presenter.Questions().size(), 1);
    EXPECT_EQ(presenter.Questions().first().Caption, ApplicationName);
    EXPECT_EQ(presenter.Questions().first().Flags, 0x2024);
}

// The result is "ver3:" followed by 32 upper-case hex digits, the digest of the password's
// Windows-1251 bytes.
TEST(EncodePassword, DigestOfWindows1251BytesInUpperCase)
{
    EXPECT_EQ(EncodePassword(QString()), QStringLiteral("ver3:D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(EncodePassword(QStringLiteral("пароль")), QStringLiteral("ver3:749789E4982B0C563F6729AAC100A614"));
    EXPECT_EQ(EncodePassword(QStringLiteral("Пароль1")), QStringLiteral("ver3:36C0A954EF35CE99ECC3626A739157EE"));
}

} // namespace
