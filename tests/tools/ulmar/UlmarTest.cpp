/*
 * Runs the ulmar command-line client against the bundled application server with demo data. The
 * server and a temporary folder are set up once per suite. The folder holds an ini file pointing
 * at the server's URL. The ulmar() helper passes that ini, controls the ULMAR_PASSWORD variable
 * and gives the child no terminal input. The tests check JSON output, exit codes 0 to 3, re-login
 * after a lost session, job progress and cancel, paged fetch and updates.
 */
#include "BundledServer.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

struct ToolRun
{
    int Code = -1;
    QString Out;
    QString Err;
};

// ulmar against the bundled server with the demo data, started once for the suite.
class UlmarTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Url() is empty when the server printed no address; that check follows.
        server = new BundledServer(QStringLiteral(APPSERVER_PATH), QStringLiteral(DEMO_DATA_DIR));
        ASSERT_FALSE(server->Url().isEmpty()) << "the server printed no address";
        folder = new QTemporaryDir;
        QFile ini(folder->filePath(QStringLiteral("Ulmar2Clnt.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The ini selects HTTP mode and points it at the running server.
        ini.write(QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=%1\n").arg(server->Url()).toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete folder;
    }

    // An inherited ULMAR_PASSWORD is removed first, so the password argument is the only source.
    // An empty argument sets no password.
    static ToolRun ulmar(const QStringList &args, const QByteArray &password = QByteArray())
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ULMAR_PASSWORD"));
        if (!password.isEmpty())
            environment.insert(QStringLiteral("ULMAR_PASSWORD"), QString::fromUtf8(password));
        process.setProcessEnvironment(environment);
        // With stdin on the null device, ulmar finds no terminal to prompt on; the test at 697
        // relies on this.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(ULMAR_PATH),
            QStringList { QStringLiteral("--ini"), folder->filePath(QStringLiteral("Ulmar2Clnt.ini")) } + args);
        EXPECT_TRUE(process.waitForFinished(30000));
        // Standard output is decoded as UTF-8 and standard error in the local 8-bit encoding.
        return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError()) };
    }

    // Output that is not a JSON object yields an empty object, so value() lookups return
    // undefined.
    static QJsonObject json(const ToolRun &run) { return QJsonDocument::fromJson(run.Out.toUtf8()).object(); }

    static inline BundledServer *server = nullptr;
    static inline QTemporaryDir *folder = nullptr;
};

TEST_F(UlmarTest, ReadsYearsAndTheBudgetTreeAsJson)
{
    const ToolRun years = ulmar({ "--json", "years" });
    ASSERT_EQ(years.Code, 0) << years.Err.toStdString();
    EXPECT_EQ(json(years).value("years").toArray(), QJsonArray({ 2024, 2025, 2026 }));
    const ToolRun budgets = ulmar({ "--json", "budgets", "--year", "2026" });
    ASSERT_EQ(budgets.Code, 0);
    const QJsonArray list = json(budgets).value("budgets").toArray();
    // The demo data has nine budgets for 2026, and the second one's parent is budget 1.
    EXPECT_EQ(list.size(), 9);
    EXPECT_EQ(list.at(1).toObject().value("parent_id").toInt(), 1);
    EXPECT_TRUE(ulmar({ "ping" }).Out.contains(QStringLiteral("Сервер доступен")));
}

TEST_F(UlmarTest, ExitCodesTellSuccessServerErrorUsageAndCancel)
{
    const ToolRun failed = ulmar({ "exec", "<DEMO action=\"error_with_details\"/>" });
    EXPECT_EQ(failed.Code, 1);
    EXPECT_TRUE(failed.Err.contains(QStringLiteral("превышен лимит")));
    EXPECT_TRUE(failed.Err.contains(QStringLiteral("код ошибки: 31")));

    EXPECT_EQ(ulmar({ "frobnicate" }).Code, 2);
    EXPECT_EQ(ulmar({ "login" }).Code, 2) << "login needs --user";
    // There is neither a password nor a terminal to ask for one, so this is a usage error.
    EXPECT_EQ(ulmar({ "--user", "plan", "login" }).Code, 2) << "no password and no terminal";

    const ToolRun wrong = ulmar({ "--user", "plan", "login" }, "wrong");
    EXPECT_EQ(wrong.Code, 1);
    EXPECT_TRUE(wrong.Err.contains(QStringLiteral("Неверное имя пользователя или пароль")));

    // The first login for buh opens a session. The next one must either decline replacing it
    // (--no, exit 3) or replace it (--yes, exit 0).
    const ToolRun first = ulmar({ "--user", "buh", "--json", "login" }, "buh2026");
    ASSERT_EQ(first.Code, 0) << first.Err.toStdString();
    EXPECT_GT(json(first).value("session").toInt(), 0);
    EXPECT_EQ(ulmar({ "--user", "buh", "--no", "login" }, "buh2026").Code, 3) << "declining to replace the session";
    EXPECT_EQ(ulmar({ "--user", "buh", "--yes", "login" }, "buh2026").Code, 0);
}

TEST_F(UlmarTest, LostSessionIsOpenedAgainAndTheTaskRepeated)
{
    // The first task ends the session on the server, so the second finds it lost. --yes and the
    // password let the tool log in again and repeat the task.
    const ToolRun run = ulmar(
        { "--user", "plan", "--yes", "exec", "<DEMO action=\"end_session\"/>", "<PUBLIC action=\"get_finyears\"/>" },
        "plan2026");
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("повторный вход")));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("FINYEAR YEAR=\"2026\"")));
}

TEST_F(UlmarTest, PasswordComesFromAFileAndNeverFromTheCommandLine)
{
    QFile file(folder->filePath(QStringLiteral("password")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file ends in a newline and the login still succeeds.
    file.write("plan2026\n");
    file.close();
    EXPECT_EQ(ulmar({ "--user", "plan", "--yes", "--password-file", file.fileName(), "login" }).Code, 0);
    // Giving the password as an option is refused as a usage error.
    EXPECT_EQ(ulmar({ "--user", "plan", "--password", "plan2026", "login" }).Code, 2) << "no --password option";
}

TEST_F(UlmarTest, JobRunsToItsEndAndSavesTheFilesOfItsResult)
{
    const QString saved = folder->filePath(QStringLiteral("saved"));
    // --save-files names the folder where the files of the job's result are written.
    const ToolRun run = ulmar({ "--save-files", saved, "job", "<REPORT action=\"export\"/>" });
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out.trimmed(), QStringLiteral("<REPORT><EXPORTED ROWS=\"2\"/></REPORT>"));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Шаг 4 из 4"))) << "progress on the terminal";
    QFile file(saved + QStringLiteral("/execution.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved bytes are compared as sent, without re-encoding.
    EXPECT_TRUE(file.readAll().startsWith("\xCA\xEE\xE4;")) << "the bytes the server sent (Windows-1251)";
}

TEST_F(UlmarTest, InterruptedJobIsCancelledOnTheServer)
{
    QProcess process;
    // Started directly rather than through ulmar() because the test must signal the process while
    // it still runs.
    process.start(QStringLiteral(ULMAR_PATH),
        { QStringLiteral("--ini"), folder->filePath(QStringLiteral("Ulmar2Clnt.ini")), QStringLiteral("job"),
            QStringLiteral("<REPORT action=\"build\"/>") });
    ASSERT_TRUE(process.waitForStarted());
    // Waits 700 ms before sending SIGINT to the running client.
    QThread::msleep(700);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(20000));
    // Exit code 3 is the cancel code, the same one a declined login gives.
    EXPECT_EQ(process.exitCode(), 3);
    EXPECT_TRUE(
        QString::fromLocal8Bit(process.readAllStandardError()).contains(QStringLiteral("Отмена задания запрошена")));
}

TEST_F(UlmarTest, FetchPagesThroughAProviderAsCsvOrJson)
{
    // With --max-rows 700, the 2500 rows arrive as 700 + 700 + 700 + 400, which is four pages.
    const ToolRun csv = ulmar({ "fetch", "KBK", "--fields", "CODE,SECTION", "--max-rows", "700" });
    ASSERT_EQ(csv.Code, 0) << csv.Err.toStdString();
    const QStringList lines = csv.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.first(), QStringLiteral("CODE,SECTION"));
    // One header line plus each row exactly once.
    EXPECT_EQ(lines.size(), 1 + 2500) << "every row once over four pages";
    const ToolRun json = ulmar({ "fetch", "MENUITEM", "--fields", "ID,CAPTION", "--format", "json" });
    ASSERT_EQ(json.Code, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.Out.toUtf8()).object().value("rows").toArray();
    EXPECT_EQ(rows.size(), 12);
    EXPECT_EQ(rows.first().toObject().value("CAPTION").toString(), QStringLiteral("Документы"));
    // The xml format is not accepted, which is a usage error (2).
    EXPECT_EQ(ulmar({ "fetch", "KBK", "--format", "xml" }).Code, 2);
    EXPECT_EQ(ulmar({ "fetch", "users" }).Code, 1) << "only the providers are served";
}

TEST_F(UlmarTest, UpdateChecksAndAppliesFromTheServerOrAShare)
{
    const QString client = folder->filePath(QStringLiteral("client"));
    QDir().mkpath(client);
    const ToolRun before = ulmar({ "--json", "update", "check", "--folder", client });
    ASSERT_EQ(before.Code, 0) << before.Err.toStdString();
    EXPECT_TRUE(json(before).value("changes").toBool());
    const ToolRun apply = ulmar({ "update", "apply", "--folder", client });
    ASSERT_EQ(apply.Code, 0) << apply.Err.toStdString();
    EXPECT_TRUE(apply.Err.contains(QStringLiteral("Копируется файл: KILLCACHE.BAT"))) << "progress on the terminal";
    EXPECT_TRUE(QFile::exists(client + QStringLiteral("/KILLCACHE.BAT")));
    // Once the apply has succeeded, a second check reports no changes.
    EXPECT_FALSE(json(ulmar({ "--json", "update", "check", "--folder", client })).value("changes").toBool());

    const QString share = folder->filePath(QStringLiteral("share"));
    QDir().mkpath(share);
    // The share holds only an empty servintf.dll.
    QFile library(share + QStringLiteral("/servintf.dll"));
    ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    library.close();
    const ToolRun fromShare = ulmar({ "update", "apply", "--folder", client, "--share", share });
    ASSERT_EQ(fromShare.Code, 0) << fromShare.Err.toStdString();
    // Applying from the share removes a client file the share does not have.
    EXPECT_FALSE(QFile::exists(client + QStringLiteral("/KILLCACHE.BAT"))) << "the share does not hold it";
    EXPECT_EQ(ulmar({ "update", "sideways" }).Code, 2);
    // A share folder that does not exist gives exit code 1.
    const ToolRun missing = ulmar({ "update", "check", "--folder", client, "--share", folder->filePath("nowhere") });
    EXPECT_EQ(missing.Code, 1);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("не доступен")));
}

} // namespace
