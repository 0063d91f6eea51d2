/*
 * Tests the server-interface facade end to end over its HTTP transport, against a scripted server
 * running in the same process. The fixture's TestHttpServer parses each request frame and answers
 * by task code. Task 11 gets two zero int32s, task 1 gets a new session number, task 3 records the
 * task text and returns the next queued result, and any other task gets an empty body. SetUp
 * points the facade at that server through an in-memory ini file, and TearDown drops the login
 * form and finalizes the connection. Most tests check the order of task codes the server saw,
 * their payloads, and how results, server errors and lost sessions reach the caller.
 */
#include "ServIntf.h"

#include "JobResultHandler.h"
#include "KsFileUtils.h"
#include "QtPrinters.h"
#include "ScriptedPresenter.h"
#include "TestHttpServer.h"
#include "Utils.h"
#include "WireFrames.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

// A login form stub: Logon returns the answer fixed at construction and counts its calls, so a
// test can see how often the facade asked the user to log in again.
class CountingLogin : public ILoginForm
{
public:
    explicit CountingLogin(bool answer)
        : m_answer(answer)
    {
    }
    bool Logon() override
    {
        ++Calls;
        return m_answer;
    }
    // Public so a test can read it through the shared_ptr it kept after registering the form.
    int Calls = 0;

private:
    bool m_answer;
};

// The facade over the HTTP transport against a scripted server: task 3 answers come from
// `results` in turn, logins succeed.
class ServIntfTest : public testing::Test
{
protected:
    // The mode is matched without regard to letter case, since the Stash test's "HTTP" is accepted
    // while other modes raise an error.
    void SetUp() override
    {
        Init(TIniFile::FromText(QStringLiteral("[SERVER]\nServerMode=http\n[HTTP]\nURL=") + server.Url()));
    }
    void TearDown() override
    {
        UnregisterLoginForm();
        FinalizeServer();
    }

    ServerAnswer answer(const RequestFrame &frame)
    {
        switch (frame.Task()) {
        case 11:
            return { 200, PlainResponse(WireWriter().int32(0).int32(0).bytes()), 0 };
        case 1:
            // The pre-increment numbers sessions from 1, so each login in a test gets its own
            // number.
            return { 200, PlainResponse(WireWriter().int32(++sessions).bytes()), 0 };
        case 3: {
            // The payload starts with an int32 that is skipped, followed by the task text that
            // tests inspect through `tasks`.
            WireReader reader(frame.Payload);
            reader.int32();
            tasks.append(reader.string());
            // With nothing queued, the answer is a bare RESULT element, so tests that only count
            // requests still get a valid result.
            const QString text = results.isEmpty() ? QStringLiteral("<RESULT/>") : results.takeFirst();
            return { 200, PlainResponse(WireWriter().string(text).bytes()), 0 };
        }
        default:
            return { 200, PlainResponse({}), 0 };
        }
    }

    // Re-parses every recorded request body in arrival order, so the list includes requests that
    // `answer` handles by its default branch.
    QList<quint8> sentTasks() const
    {
        QList<quint8> codes;
        for (const SeenRequest &request : server.Requests())
            codes.append(ParseRequest(request.Body).Task());
        return codes;
    }

    QStringList results;
    QStringList tasks;
    int sessions = 0;
    // Declared last, so it is built after the members its handler reads through `this` and
    // destroyed before them.
    TestHttpServer server { [this](const SeenRequest &request) { return answer(ParseRequest(request.Body)); } };
};

// Each mode other than http raises an ENError naming the missing CORBA transport, including an
// empty mode; a failed Init leaves the interface from SetUp in place.
TEST_F(ServIntfTest, ServerModeOtherThanHttpNamesTheMissingTransport)
{
    for (const char *mode : { "CORBA", "", "tcp" }) {
        try {
            Init(TIniFile::FromText(QStringLiteral("[SERVER]\nServerMode=") + QLatin1String(mode)));
            ADD_FAILURE() << "accepted " << mode;
        } catch (const ENError &e) {
            EXPECT_TRUE(e.Msg().contains(QStringLiteral("транспорта CORBA"))) << e.Msg().toStdString();
        }
    }
    EXPECT_TRUE(GetServIntf()) << "the current interface stays";
    EXPECT_FALSE(IsCorbaMode());
}

TEST_F(ServIntfTest, PasswordGoesAsItsDigestAndTheAnonymousSessionOpensOnce)
{
    InitializeNoBodyServer();
    // The second call sends nothing, so the server sees only one 11/1 pair.
    InitializeNoBodyServer();
    EXPECT_TRUE(ServerInitialized());
    EXPECT_EQ(sentTasks(), QList<quint8>({ 11, 1 }));
    // Request 1 is the task-1 login: the user name, then the encoded password, here the encoding
    // of an empty password.
    const RequestFrame nobody = ParseRequest(server.Requests()[1].Body);
    WireReader reader(nobody.Payload);
    EXPECT_EQ(reader.string(), QStringLiteral("nobody"));
    EXPECT_EQ(reader.string(), EncodePassword(QString()));

    InitializeServer(QStringLiteral("Петров"), QStringLiteral("секрет"), 12, EncodeDate(2024, 1, 9));
    // Logging in as a named user first sends task 2, then 11 and 1 again.
    EXPECT_EQ(sentTasks(), QList<quint8>({ 11, 1, 2, 11, 1 })) << "the anonymous session is closed first";
    // Request 4 is the user's login; its first string, the user name, is skipped.
    WireReader login(ParseRequest(server.Requests()[4].Body).Payload);
    login.string();
    EXPECT_EQ(login.string(), EncodePassword(QStringLiteral("секрет")));
    // The plain password must not appear anywhere in the raw body, only its digest.
    EXPECT_FALSE(QString::fromLatin1(server.Requests()[4].Body).contains(QStringLiteral("секрет")));

    InitializeNoBodyServer(); // a user's session is replaced by the anonymous one
    // `mid(5)` skips the five requests checked above, leaving the close-and-reopen of the
    // anonymous session.
    EXPECT_EQ(sentTasks().mid(5), QList<quint8>({ 2, 11, 1 }));
}

TEST_F(ServIntfTest, ExecXMLStampsTheTaskAndReturnsTheResultText)
{
    const int liveBefore = TJobResultHandler::LiveHandlerCount(); // handlers of failed loads stay until the end
    results << QStringLiteral("<RESULT a=\"1\"/>");
    EXPECT_EQ(
        ExecXML(QStringLiteral("<PUBLIC action=\"get_finyears\" ID=\"5\"/>")), QStringLiteral("<RESULT a=\"1\"/>"));
    ASSERT_EQ(tasks.size(), 1);
    // The recorded task text is parsed again to read the attributes the facade added before
    // sending.
    const TXMLElement sent = LoadFromXML(tasks.first(), true);
    EXPECT_EQ(sent.Attribute(QStringLiteral("zip_result")), QStringLiteral("1"));
    // TRUST_CODE is the MD5 hex of tag name, action and ID joined without separators: "PUBLIC" +
    // "get_finyears" + "5".
    EXPECT_EQ(sent.Attribute(QStringLiteral("TRUST_CODE")), MD5Hex(QStringLiteral("PUBLICget_finyears5")));
    EXPECT_EQ(TJobResultHandler::LiveHandlerCount(), liveBefore);
}

// Text that is not XML, and a task carrying a timeout attribute, are both refused before any
// task-3 request reaches the server.
TEST_F(ServIntfTest, ExecXMLRefusesTextsThatAreNoTaskAndAsynchronousTasks)
{
    try {
        ExecXML(QStringLiteral("not a task"));
        ADD_FAILURE() << "accepted";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Системная ошибка. Неверное XML задание: not a task"));
    }
    try {
        ExecXML(QStringLiteral("<REPORT action=\"build\" timeout=\"60\"/>"));
        ADD_FAILURE() << "accepted";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Данный метод не поддерживает асинхронный запуск"));
    }
    EXPECT_TRUE(tasks.isEmpty());
}

TEST_F(ServIntfTest, ServerErrorIsRaisedWithItsCode)
{
    const int liveBefore = TJobResultHandler::LiveHandlerCount(); // handlers of failed loads stay until the end
    // A result that starts with "error: " followed by an ERROR element becomes an ENError with the
    // element's code and its MESSAGE text.
    results << QStringLiteral("error: <ERROR code=\"42\"><MESSAGE><![CDATA[Документ заблокирован]]></MESSAGE></ERROR>");
    try {
        ExecXML(QStringLiteral("<DOC action=\"save\"/>"));
        ADD_FAILURE() << "no error";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Code(), 42);
        EXPECT_EQ(GetErrorMsg(e), QStringLiteral("Документ заблокирован"));
    }
    EXPECT_EQ(TJobResultHandler::LiveHandlerCount(), liveBefore);
}

TEST_F(ServIntfTest, LostSessionIsRetriedAfterTheUserLogsInAgain)
{
    const auto login = std::make_shared<CountingLogin>(true);
    RegisterLoginForm(login);
    // Code 8 makes the facade call Logon once and resend the same task, so the server sees two
    // task-3 requests and the second answer is returned.
    results << QStringLiteral("error: <ERROR code=\"8\"/>") << QStringLiteral("<OK/>");
    EXPECT_EQ(ExecXML(QStringLiteral("<A action=\"x\"/>")), QStringLiteral("<OK/>"));
    EXPECT_EQ(login->Calls, 1);
    EXPECT_EQ(tasks.size(), 2);
}

TEST_F(ServIntfTest, LostSessionWithoutNewLoginClosesTheMainWindowSilently)
{
    // When Logon returns false, ExecXML throws EAbort, the presenter records one main-window
    // close, and the task is not resent.
    RegisterLoginForm(std::make_shared<CountingLogin>(false));
    results << QStringLiteral("error: <ERROR code=\"8\"/>");
    ScriptedPresenter presenter;
    EXPECT_THROW(ExecXML(QStringLiteral("<A action=\"x\"/>")), EAbort);
    EXPECT_EQ(presenter.MainWindowCloses(), 1);
    EXPECT_EQ(tasks.size(), 1);
}

TEST_F(ServIntfTest, ResultWarningsAndHintsAreShownOnceAndStripped)
{
    results << QStringLiteral("<RESULT><WARNINGS><W>Первое</W><W>Второе</W></WARNINGS><HINTS><H>Совет</H></HINTS>"
                              "<DATA/></RESULT>");
    ScriptedPresenter presenter;
    // Warnings come as one numbered warning dialog with only an OK button; the single hint follows
    // as an information dialog, each line ending in CR LF.
    presenter.Expect(QStringLiteral("1. Первое\r\n2. Второе\r\n"), mrOk).Expect(QStringLiteral("Совет\r\n"), mrOk);
    const QString text = ExecXML(QStringLiteral("<A action=\"x\"/>"));
    EXPECT_EQ(text, QStringLiteral("<RESULT><DATA/></RESULT>"));
    ASSERT_EQ(presenter.Questions().size(), 2);
    EXPECT_EQ(presenter.Questions()[0].DlgType, mtWarning);
    EXPECT_EQ(presenter.Questions()[1].DlgType, mtInformation);
    EXPECT_EQ(presenter.Questions()[0].Buttons, TMsgDlgButtons { mbOK });
    // Parsing the stripped text again must not ask the presenter anything further.
    ParseResult(text); // nothing left to show
}

// Warnings from all elements are merged into one message. Numbering applies only inside elements
// with several warnings, and its counter runs across them: R1 gives 1 and 2, R2's single warning
// stays unnumbered, R3 continues with 3 and 4.
TEST(ParseResult, NumbersOnlyElementsWithSeveralMessagesAndCountsOnAcrossThem)
{
    ScriptedPresenter presenter;
    presenter.Expect(QString(), mrOk);
    const TXMLDocument document = ParseResult(
        QStringLiteral("<task><R1><WARNINGS><W>a</W><W>b</W></WARNINGS></R1><R2><WARNINGS><W>c</W></WARNINGS></R2>"
                       "<R3><WARNINGS><W>d</W><W>e</W></WARNINGS></R3></task>"));
    EXPECT_EQ(presenter.Questions().first().Text, QStringLiteral("1. a\r\n2. b\r\nc\r\n3. d\r\n4. e\r\n"));
    EXPECT_EQ(document.DocumentElement().XML(), QStringLiteral("<task><R1/><R2/><R3/></task>"));
}

TEST(ParseResult, EmptyTextIsAnEmptyDocumentAndShowsNothing)
{
    ScriptedPresenter presenter;
    // Empty text gives a document without a root element, while text that does not parse throws
    // Exception.
    EXPECT_FALSE(ParseResult(QString()).DocumentElement());
    EXPECT_THROW(ParseResult(QStringLiteral("<broken")), Exception);
    EXPECT_TRUE(presenter.Questions().isEmpty());
}

// Without the fixture nothing is connected, and a repeated FinalizeServer does no harm.
// CheckServerConnection and GetServIntfEx throw a plain Exception, while ExecXML wraps the same
// state as an ENError.
TEST(ServIntf, WithoutConnectionTheFacadeSaysSo)
{
    FinalizeServer();
    FinalizeServer();
    EXPECT_FALSE(ServerInitialized());
    try {
        CheckServerConnection();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Server Connection is not initialized"));
    }
    EXPECT_THROW(ExecXML(QStringLiteral("<A/>")), ENError) << "delivered as the system's error";
    EXPECT_FALSE(SupportsServIntfEx());
    try {
        SetServIntf(nullptr, false);
        GetServIntfEx();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Server Connection is not initialized"));
    }
}

TEST(ServIntf, ErrorMessagesAndServerDates)
{
    // GetErrorMsg keeps only the text before the ALTERMSG tag, and a std::runtime_error gives its
    // message text.
    EXPECT_EQ(GetErrorMsg(ENError::Create(QStringLiteral("m<ALTERMSG>a"), 1)), QStringLiteral("m"));
    EXPECT_EQ(GetErrorMsg(std::runtime_error("plain")), QStringLiteral("plain"));
    // 06:00 is a quarter of a day, so DateTime adds 0.25 to the date, Date drops it, and Time
    // keeps only the 0.25.
    const TDateTime value = ValToDateTime(QStringLiteral("2024-03-05T06:00:00.000"), TFieldDataType::DateTime);
    EXPECT_EQ(value, EncodeDate(2024, 3, 5) + 0.25);
    EXPECT_EQ(ValToDateTime(QStringLiteral("2024-03-05T06:00:00.000"), TFieldDataType::Date), EncodeDate(2024, 3, 5));
    EXPECT_EQ(ValToDateTime(QStringLiteral("2024-03-05T06:00:00.000"), TFieldDataType::Time), 0.25);
}

// Stash keeps the current interface with its open session, while Init builds a new interface that
// is not yet logged in. FinalizeAndPop ends the new one and brings back the stashed one, still
// initialized.
TEST_F(ServIntfTest, StashKeepsTheSessionWhileAnotherServerIsUsed)
{
    InitializeNoBodyServer();
    const std::shared_ptr<IServIntf> first = GetServIntf();
    Stash();
    Init(TIniFile::FromText(QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=") + server.Url()));
    EXPECT_NE(GetServIntf(), first);
    EXPECT_FALSE(ServerInitialized());
    FinalizeAndPop();
    EXPECT_EQ(GetServIntf(), first);
    EXPECT_TRUE(ServerInitialized());
}

} // namespace
