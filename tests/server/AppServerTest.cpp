/*
 * Drives the client's server API against the bundled server, which is started once for the whole
 * suite with the demo data. Each test reaches the server over HTTP through an ini text built from
 * the server's URL, then runs logins, XML tasks, jobs, data fetches, client updates or raw frames
 * through the real transport. Each test checks the answers the demo data is expected to give.
 * SetUp connects with default HTTP settings and TearDown finalizes, so every test begins without a
 * session; tests that need other transport settings call connect again. A ScriptedPresenter
 * answers any question the client asks in the middle of a call and fails the test on one it did
 * not expect.
 */
#include "AnsiCodec.h"
#include "HTTPIntf.h"
#include "JobManager.h"
#include "JobResultHandler.h"
#include "KsFileUtils.h"
#include "NXMLUtils.h"
#include "ServIntf.h"
#include "ServerUpdate.h"
#include "Updater_Params.h"

#include "BundledServer.h"
#include "QtPrinters.h"
#include "ScriptedPresenter.h"
#include "TestHttpServer.h"
#include "WireFrames.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace Zelkan;

namespace {

// The bundled server with the demo data on a free loopback port, for the whole suite.
class AppServerTest : public testing::Test
{
protected:
    // The server is started once for all tests. An empty URL means it printed no address within
    // its wait, and the assertion stops the suite's setup.
    static void SetUpTestSuite()
    {
        server = new BundledServer(QStringLiteral(APPSERVER_PATH), QStringLiteral(DEMO_DATA_DIR));
        url = server->Url();
        ASSERT_FALSE(url.isEmpty()) << "the server printed no address";
    }
    // Deleting the server terminates its process, and the suite's URL is not used after this
    // point.
    static void TearDownTestSuite() { delete server; }

    void SetUp() override { connect(QString()); }
    void TearDown() override { FinalizeServer(); }

    // Builds an ini in memory that selects HTTP mode with the suite's URL. httpSettings is
    // appended as further lines of the [HTTP] section, for example
    // "Compressor=ZLIB\nCompressLevel=MAX", and Init takes these settings for the next login.
    static void connect(const QString &httpSettings)
    {
        Init(TIniFile::FromText(
            QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=") + url + QLatin1Char('\n') + httpSettings));
    }

    static inline BundledServer *server = nullptr;
    static inline QString url;
};

TEST_F(AppServerTest, AnonymousSessionReadsYearsAndTheBudgetTree)
{
    InitializeNoBodyServer();
    const TXMLDocument years = ParseResult(ExecXML(QStringLiteral("<PUBLIC action=\"get_finyears\"/>")));
    QStringList found;
    // Walks the FINYEAR siblings until GetNextElement gives an element that tests false,
    // collecting the YEAR attribute of each one in document order.
    for (TXMLElement year = GetFirstElement(years.DocumentElement(), QStringLiteral("FINYEAR")); year;
         year = GetNextElement(year))
        found << year.Attribute(QStringLiteral("YEAR"));
    EXPECT_EQ(found, QStringList({ "2024", "2025", "2026" }));

    const TXMLDocument budgets
        = ParseResult(ExecXML(QStringLiteral("<PUBLIC action=\"budgetlist\" FINYEAR=\"2026\"/>")));
    const TXMLElement first = GetFirstElement(budgets.DocumentElement(), QStringLiteral("BUDGET"));
    EXPECT_EQ(first.Attribute(QStringLiteral("CAPTION")), QStringLiteral("Консолидированный бюджет области"));
    // The root budget comes first with an empty PARENT_ID, and the budget after it names id 1 as
    // its parent.
    EXPECT_EQ(first.Attribute(QStringLiteral("PARENT_ID")), QString());
    EXPECT_EQ(GetNextElement(first).Attribute(QStringLiteral("PARENT_ID")), QStringLiteral("1"));
    // CURDATE is text, converted as a DateTime value and compared with the working date that the
    // demo data sets.
    EXPECT_EQ(
        ValToDateTime(first.Attribute(QStringLiteral("CURDATE")), TFieldDataType::DateTime), EncodeDate(2026, 12, 15));

    const TXMLElement params = LoadFromXML(ExecXML(QStringLiteral("<PUBLIC action=\"login_params\"/>")), true);
    // The login parameters come back as attributes of one element, and the count of 5 is taken
    // from the demo data.
    EXPECT_EQ(params.Attribute(QStringLiteral("authentication.incorrect_password_count")), QStringLiteral("5"));
}

TEST_F(AppServerTest, CompressedTransportAtEveryLevelGetsTheSameAnswer)
{
    // Each level gets a fresh connection and session and finalizes it before the next level
    // starts, so no session carries from one compression setting into the next.
    for (const char *level : { "NONE", "FASTEST", "DEFAULT", "MAX" }) {
        connect(QStringLiteral("Compressor=ZLIB\nCompressLevel=") + QLatin1String(level));
        InitializeNoBodyServer();
        const TXMLElement answer = LoadFromXML(
            ExecXML(QStringLiteral("<CLIENTUPDATE action='check_client_version' client_version='2.1.0.5' />")), true);
        EXPECT_EQ(answer.Attribute(QStringLiteral("valid_version")), QStringLiteral("1")) << level;
        FinalizeServer();
    }
}

TEST_F(AppServerTest, PasswordsAreCheckedAndPoliciesApplied)
{
    try {
        // A wrong password must raise ENError with the server's message, and only then does the
        // right password open a session.
        InitializeServer(QStringLiteral("buh"), QStringLiteral("wrong"), 2, EncodeDate(2026, 12, 15));
        ADD_FAILURE() << "logged in with a wrong password";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Неверное имя пользователя или пароль."));
    }
    InitializeServer(QStringLiteral("buh"), QStringLiteral("buh2026"), 2, EncodeDate(2026, 12, 15));
    EXPECT_TRUE(ServerInitialized());

    try {
        // This account's login must fail with code 99.
        InitializeServer(QStringLiteral("econ"), QStringLiteral("econ2026"), 2, 0);
        ADD_FAILURE() << "an expired password was accepted";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Code(), 99);
    }

    // The first admin login succeeds. Reconnecting without finalizing stands for another
    // workstation, and the same user's second login is refused while the first session stays open.
    InitializeServer(QStringLiteral("admin"), QStringLiteral("admin2026"), 1, 0);
    connect(QString()); // a second workstation
    try {
        InitializeServer(QStringLiteral("admin"), QStringLiteral("admin2026"), 1, 0);
        ADD_FAILURE() << "a second session was opened";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Msg(),
            QStringLiteral("Для пользователя с логином 'admin' уже существует открытая сессия. Вход в "
                           "систему невозможен."));
    }
}

TEST_F(AppServerTest, SecondLoginOfAUserReplacesTheFirstAfterAsking)
{
    InitializeServer(QStringLiteral("plan"), QStringLiteral("plan2026"), 2, 0);
    const std::shared_ptr<IServIntf> first = GetServIntf();
    // Stash puts the first session aside, so connect can set up a second client without closing
    // it.
    Stash();
    connect(QString());
    ScriptedPresenter presenter;
    // The second login asks whether to go on by closing the old session, and the scripted answer
    // IDYES lets it through.
    presenter.Expect(QStringLiteral("Продолжить с закрытием старой сессии?"), IDYES);
    InitializeServer(QStringLiteral("plan"), QStringLiteral("plan2026"), 2, 0);
    EXPECT_NO_THROW(ExecXML(QStringLiteral("<HEART_BEAT action=\"touch\"/>")));
    // After the second session is finalized, calls go to the first session again. That session was
    // closed on the server when it was replaced, so its next call fails with code 8.
    FinalizeAndPop();
    try {
        ExecXML(QStringLiteral("<HEART_BEAT action=\"touch\"/>"));
        ADD_FAILURE() << "the replaced session still works";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Code(), 8);
    }
}

TEST_F(AppServerTest, ServerErrorsCarryTheirDetailsAndWarningsAreShown)
{
    InitializeNoBodyServer();
    try {
        ExecXML(QStringLiteral("<DEMO action=\"error_with_details\"/>"));
        ADD_FAILURE() << "no error";
    } catch (const ENError &e) {
        // The error_with_details task must fail with code 31, an alternative message that starts
        // with "КБК" and a parameter text naming the document.
        EXPECT_EQ(e.Code(), 31);
        EXPECT_TRUE(e.AlterMsg().startsWith(QStringLiteral("КБК")));
        EXPECT_EQ(e.Params(), QStringLiteral("DOCUMENT_ID=4512"));
    }
    ScriptedPresenter presenter;
    // Warnings and hints reach the presenter as questions in this order, each answered with mrOk.
    // The task then returns its normal result.
    presenter.Expect(QStringLiteral("1. Дата документа позже текущей даты"), mrOk)
        .Expect(QStringLiteral("Документ сохранён как черновик"), mrOk);
    EXPECT_EQ(ExecXML(QStringLiteral("<DEMO action=\"warnings_and_hints\"/>")),
        QStringLiteral("<DEMO><RESULT SAVED=\"1\"/></DEMO>"));
    // A task whose element the server does not know raises ENError.
    EXPECT_THROW(ExecXML(QStringLiteral("<NOSUCH action=\"thing\"/>")), ENError);
}

TEST_F(AppServerTest, JobsReportProgressAndCanBeCancelled)
{
    InitializeNoBodyServer();
    IServIntf &intf = *GetServIntf();
    // StartTransactJob returns a positive job id. The build report runs in 10 steps and is
    // inspected here before it finishes.
    const qint32 job = intf.StartTransactJob(QStringLiteral("<REPORT action=\"build\"/>"));
    ASSERT_GT(job, 0);
    const TTransactStatus status = intf.GetTransactStatus(job);
    EXPECT_EQ(status.AllMax, 10);
    EXPECT_LT(status.AllPosition, status.AllMax);
    EXPECT_EQ(status.AllCaption, QStringLiteral("Формирование отчёта об исполнении бюджета"));
    // Fetching an unfinished job gives a text that starts with "error" instead of throwing.
    EXPECT_TRUE(FetchResult(job).startsWith(QStringLiteral("error"))) << "not finished yet";
    EXPECT_TRUE(intf.CancelTransactJob(job));
    const TTransactStatus cancelled = intf.GetTransactStatus(job);
    // Cancelling moves the position to the maximum, and the fetched result carries the
    // cancellation message. A fetched job no longer exists, so a second cancel returns false.
    EXPECT_EQ(cancelled.AllPosition, cancelled.AllMax);
    EXPECT_TRUE(FetchResult(job).contains(QStringLiteral("отменено")));
    EXPECT_FALSE(intf.CancelTransactJob(job)) << "a fetched job is gone";

    const qint32 export_ = intf.StartTransactJob(QStringLiteral("<REPORT action=\"export\"/>"));
    // Polls every 100 ms until the export reaches position 4, then fetches the result.
    while (intf.GetTransactStatus(export_).AllPosition < 4)
        QThread::msleep(100);
    const TXMLElement result = LoadFromXML(FetchResult(export_), true);
    const TXMLElement file
        = GetFirstElement(GetFirstElement(result, QStringLiteral("files_for_transfer")), QStringLiteral("file"));
    EXPECT_EQ(file.Attribute(QStringLiteral("transfer_type")), QStringLiteral("in_cdata"));
    // The file comes inline as base64 in a CDATA section. Once decoded and read from the ANSI code
    // page, it is semicolon-separated text that begins with "Код;".
    EXPECT_TRUE(FromAnsi(QByteArray::fromBase64(CDATAText(file).toLatin1())).startsWith(QStringLiteral("Код;")));
}

// Waits, with the event loop running, until `done` or 20 seconds pass.
bool waitFor(const bool &done)
{
    // Each round blocks in processEvents for at most 100 ms, so callbacks delivered through the
    // event loop get the chance to set the flag. The result is the flag itself, and it is still
    // false on timeout.
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return done;
}

TEST_F(AppServerTest, JobManagerFollowsAJobToItsEndAndACancelledOne)
{
    InitializeNoBodyServer();
    bool exported = false;
    QString exportedFile;
    // The callback receives both the result and any error. It records the temporary file made for
    // execution.csv and sets exported, but it does not save that file.
    const qint32 job = TJobResultHandler::RunXMLJobEx(LoadFromXML(QStringLiteral("<REPORT action=\"export\"/>"), true),
        nullptr, false, true, [&](IExecXMLResult &result, std::unique_ptr<Exception> &error) {
            EXPECT_FALSE(error);
            exportedFile = result.getFileName(QStringLiteral("execution.csv"));
            EXPECT_TRUE(QFile::exists(exportedFile));
            exported = true;
        });
    EXPECT_GT(job, 0);
    // Only the export job is registered with the manager at this point.
    EXPECT_EQ(TheJobManager().JobCount(), 1);

    bool cancelled = false;
    const qint32 long_ = TJobResultHandler::RunXMLJob(LoadFromXML(QStringLiteral("<REPORT action=\"build\"/>"), true),
        nullptr, false, [&](const QString &, std::unique_ptr<Exception> &error) {
            // The cancelled build must hand an ENError to its callback, which checks the message
            // and then resets the error.
            ASSERT_TRUE(error);
            EXPECT_TRUE(dynamic_cast<ENError &>(*error).Msg().contains(QStringLiteral("отменено")));
            error.reset();
            cancelled = true;
        });
    EXPECT_TRUE(TheJobManager().CancelJob(long_));
    // Both callbacks run only while events are processed, so waitFor drives the loop until each
    // flag is set.
    EXPECT_TRUE(waitFor(exported));
    EXPECT_TRUE(waitFor(cancelled));
    // The export file was never saved, so it is deleted together with its result. Afterwards the
    // manager holds no jobs.
    EXPECT_FALSE(QFile::exists(exportedFile)) << "the unsaved file is gone with its result";
    EXPECT_EQ(TheJobManager().JobCount(), 0);
    FreeJobManager();
}

TEST_F(AppServerTest, ReferenceFolderUpdatesAClientFolderAndASecondRunFindsNothing)
{
    InitializeNoBodyServer();
    QTemporaryDir folder;
    const QString client = NormalizeFileName(folder.path());
    const TXMLElement description = LoadFromXML(DefaultResDescription(), true);
    // An empty temporary folder differs from the server's CLIENT and INI resources, so changes are
    // found. After the update, each copied file must match the demo reference byte for byte, and a
    // second check finds nothing left to do.
    ASSERT_TRUE(ServerHasChanges({ "CLIENT", "INI" }, description, client));
    UpdateFromServer({ "CLIENT", "INI" }, description, client);
    for (const char *name : { "Ulmar2Clnt.ini", "KILLCACHE.BAT" }) {
        QFile copy(folder.filePath(QString::fromLatin1(name)));
        QFile reference(QStringLiteral(DEMO_DATA_DIR "/client/") + QString::fromLatin1(name));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name;
        ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), reference.readAll());
    }
    EXPECT_FALSE(ServerHasChanges({ "CLIENT", "INI" }, description, client));
}

TEST_F(AppServerTest, MalformedFramesAreAnsweredWithBadRequest)
{
    THttpClient client;
    // Each body is malformed in a different way: a single byte, or a frame built by WireWriter
    // with a negative int32, raw bytes that are not zlib, or nothing after the header word. Every
    // one must be answered with HTTP 400.
    for (const QByteArray &body : { QByteArray("\x03"), WireWriter().int16(0x0F03).int32(1).int32(-5).bytes(),
             WireWriter().int16(0x1F03).raw("not zlib").bytes(), WireWriter().int16(0x0F63).bytes() }) {
        try {
            client.Post(url, body);
            ADD_FAILURE() << "accepted";
        } catch (const EHttpProtocolError &e) {
            EXPECT_EQ(e.Status(), 400);
        }
    }
    // After the bad frames the server still accepts a login and an ordinary call.
    InitializeNoBodyServer(); // and it still serves
    EXPECT_NO_THROW(ExecXML(QStringLiteral("<HEART_BEAT action=\"touch\"/>")));
}

TEST_F(AppServerTest, ProvidersPageThroughRowsAndSendOnlyChanges)
{
    InitializeNoBodyServer();
    IServIntf &intf = *GetServIntf();
    TFetchRequest request;
    request.fields = { QStringLiteral("id"), QStringLiteral("CODE") };
    request.maxRows = 1000;
    int rows = 0;
    qint64 version = 0;
    // Fetches pages of at most 1000 rows until the server reports finished. data holds one list
    // per column, so data[0].last() is the last ID of the page, and the next page starts after it.
    // For 2500 rows the pages hold 1000, 1000 and 500 rows, and the page guard stops the loop
    // after five pages.
    for (int page = 0;; ++page) {
        const TFetchResult result = intf.Fetch(QStringLiteral("KBK"), request);
        ASSERT_EQ(result.header, QStringList({ "ID", "CODE" }));
        ASSERT_EQ(result.data.size(), 2);
        rows += result.recordCount;
        version = result.dataVersion;
        if (result.finished)
            break;
        request.indexFieldNames = { QStringLiteral("ID") };
        request.indexFieldValues = { result.data[0].last() };
        ASSERT_LT(page, 5);
    }
    EXPECT_EQ(rows, 2500) << "2500 rows, one deleted, one added";
    EXPECT_EQ(version, 2);

    TFetchRequest changes;
    // Asking for changes since version 1 returns only the rows changed since then, ids 5, 6 and
    // 2501, plus the deleted id 7. The lower-case provider name is still found.
    changes.dataVersion = 1;
    const TFetchResult changed = intf.Fetch(QStringLiteral("kbk"), changes);
    EXPECT_EQ(changed.recordCount, 3);
    EXPECT_EQ(changed.data[0], QStringList({ "5", "6", "2501" }));
    EXPECT_EQ(changed.deletedRecords, QStringList { "7" });

    TFetchRequest filtered;
    // The parameter restricts MENUITEM to the rows whose PARENT_ID is 7, and only CAPTION is asked
    // for.
    filtered.paramNames = { QStringLiteral("PARENT_ID") };
    filtered.paramValues = { QStringLiteral("7") };
    filtered.fields = { QStringLiteral("CAPTION") };
    EXPECT_EQ(intf.Fetch(QStringLiteral("MENUITEM"), filtered).data[0],
        QStringList({ QStringLiteral("Исполнение бюджета"), QStringLiteral("Кассовый план") }));

    TFetchRequest injected;
    // A field name that carries SQL text is refused, and so is a name that is not a provider.
    injected.fields = { QStringLiteral("ID; DROP TABLE KBK") };
    EXPECT_THROW(intf.Fetch(QStringLiteral("KBK"), injected), ENError);
    EXPECT_THROW(intf.Fetch(QStringLiteral("users"), TFetchRequest()), ENError) << "only providers are served";

    // The first metadata list includes IMAGE, and the second holds only ID.
    const TMetadata metadata = intf.GetMetadata(QStringLiteral("PANELITEM"));
    EXPECT_TRUE(metadata[0].Column1.contains(QStringLiteral("IMAGE")));
    EXPECT_EQ(metadata[1].Column1, QStringList { "ID" });
}

TEST_F(AppServerTest, ClientFilesAreComparedAndHandedOutInParts)
{
    InitializeNoBodyServer();
    // The client reports KILLCACHE.BAT with a stale size and time, and an old.ocx that the server
    // does not have. The answer says to copy both client files and to delete old.ocx, in that
    // order.
    const TXMLElement answer = LoadFromXML(
        ExecXML(QStringLiteral("<CLIENTUPDATE action=\"compare_files\"><FILE>"
                               "<FILE NAME=\"KILLCACHE.BAT\" SIZE=\"1\" TIME=\"2020-01-01T00:00:00.000\"/>"
                               "<FILE NAME=\"old.ocx\" SIZE=\"10\" TIME=\"2020-01-01T00:00:00.000\"/></FILE>"
                               "<RESOURCE><RESOURCE NAME=\"CLIENT\"/><RESOURCE NAME=\"INI\"/></RESOURCE>"
                               "</CLIENTUPDATE>")),
        true);
    QStringList instructions;
    for (TXMLElement file = GetFirstElement(answer, QStringLiteral("FILE")); file; file = GetNextElement(file))
        instructions << file.Attribute(QStringLiteral("action")) + QLatin1Char(' ')
                + file.Attribute(QStringLiteral("NAME"));
    EXPECT_EQ(instructions, QStringList({ "copy KILLCACHE.BAT", "copy Ulmar2Clnt.ini", "delete old.ocx" }));

    // The file name differs in case and has a leading backslash, yet it still resolves. offset 10
    // skips the first 10 bytes, and max_size 100000 is larger than the rest of the file, so one
    // part finishes it.
    const TXMLElement root = LoadFromXML(ExecXML(QStringLiteral("<CLIENTUPDATE action=\"get_file\" "
                                                                "file_name=\"\\ulmar2clnt.INI\" max_size=\"100000\" "
                                                                "offset = \"10\"/>")),
        true);
    const TXMLElement part = GetFirstElement(root, QStringLiteral("FILE"));
    EXPECT_EQ(part.Attribute(QStringLiteral("finished")), QStringLiteral("1"));
    QFile reference(QStringLiteral(DEMO_DATA_DIR "/client/Ulmar2Clnt.ini"));
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    const QByteArray expected = reference.readAll().mid(10);
    EXPECT_EQ(QByteArray::fromBase64(GetElementText(root, QStringLiteral("FILE")).toLatin1()), expected);
    EXPECT_EQ(part.Attribute(QStringLiteral("part_size")).toInt(), expected.size());
    // A name that climbs out of the client folder with ".." is refused.
    EXPECT_THROW(ExecXML(QStringLiteral("<CLIENTUPDATE action=\"get_file\" file_name=\"..\\10_data.sql\" "
                                        "max_size=\"100000\" offset = \"0\"/>")),
        ENError)
        << "names that leave the client folder are refused";
}

TEST_F(AppServerTest, BatchesIgnorableErrorsAndFilesAreServed)
{
    InitializeNoBodyServer();
    const QString batchTask = QStringLiteral("<TASK><HEART_BEAT action=\"touch\"/><DEMO action=\"error_with_details\"/>"
                                             "<PUBLIC action=\"get_finyears\"/></TASK>");
    // Sent through the raw interface, the batch answer comes back without raising, while the
    // ExecXML call below raises the error of the failed subtask.
    const TXMLElement batch = LoadFromXML(GetServIntf()->ExecXML(batchTask), true); // the raw answer
    try {
        ExecXML(batchTask);
        ADD_FAILURE() << "the failed subtask was not reported";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Code(), 31);
    }
    // Subtask results follow the task order: the heartbeat completed, and the second carries its
    // error text in errStr, which decodes to code 31.
    const TXMLElement first = GetFirstChildElement(batch);
    EXPECT_EQ(first.Attribute(QStringLiteral("completed")), QStringLiteral("true"));
    const TXMLElement second = first.NextSiblingElement();
    EXPECT_EQ(second.Attribute(QStringLiteral("completed")), QStringLiteral("false"));
    EXPECT_EQ(ENError::CreateFromServerResult(second.Attribute(QStringLiteral("errStr"))).Code(), 31);
    EXPECT_FALSE(second.NextSiblingElement()) << "subtasks after a failure get no result";

    try {
        // An ignorable error lists two ignore parameters. Resending with ignore_exception elements
        // naming both lets the task pass, and the plain form accepts a numeric id.
        ExecXML(QStringLiteral("<DEMO action=\"ignorable\"/>"));
        ADD_FAILURE() << "no error";
    } catch (const ENError &e) {
        EXPECT_TRUE(e.Ignorable());
        EXPECT_EQ(e.IgnoreParams()->size(), 2);
    }
    EXPECT_NO_THROW(ExecXML(QStringLiteral("<DEMO action=\"ignorable\"><ignore_exception id=\"LIMIT\"/>"
                                           "<ignore_exception id=\"DATE\"/></DEMO>")));
    EXPECT_NO_THROW(ExecXML(QStringLiteral("<DEMO action=\"ignorable_plain\"><ignore_exception id=\"41\"/></DEMO>")));

    // Files arrive with the result, inline or fetched in parts, into temporary files.
    for (const auto &[task, ident, size] : { std::tuple { "<DEMO action=\"file_in_cdata\"/>", "report.txt", 1000 },
             std::tuple { "<DEMO action=\"file_by_id\" size=\"40000\"/>", "export.dat", 40000 } }) {
        QString kept;
        TJobResultHandler::RunXMLJobEx(LoadFromXML(QString::fromLatin1(task), true), nullptr, false, true,
            [&](IExecXMLResult &result, std::unique_ptr<Exception> &error) {
                ASSERT_FALSE(error);
                kept = result.getFileName(QString::fromLatin1(ident));
                // The file is saved here, unlike the unsaved export file above that vanished with
                // its result, so it can be read after the callback. The test then removes it
                // itself.
                result.saveFile(QString::fromLatin1(ident));
                // The file description is no longer in the result text handed to the callback.
                EXPECT_FALSE(result.getResultText().contains(QStringLiteral("files_for")));
            });
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << kept.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes.size(), size);
        EXPECT_TRUE(bytes.startsWith("ABCDEFGHIJKLMNOPQRSTUVWXYZABC"));
        file.remove();
    }
}

} // namespace
