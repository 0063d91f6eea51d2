/*
 * Drives THTTPIntf against a local TestHttpServer and checks both what it reads from its INI
 * settings and what it sends. Each test sets onRequest to answer parsed request frames by task
 * code and calls the transport's public methods. It then inspects the recorded requests through
 * frames() or server.Requests(), comparing task words and payloads with bytes built by WireWriter.
 * The tests cover compression per task, headers and connection reuse, proxy credentials, the
 * login, certificate login and close sequence, error decoding, the fetch and metadata layouts,
 * retries after a refused connection, a nested request started from a timer, and refusal after
 * Finalize.
 */
#include "HTTPIntf.h"

#include "QtPrinters.h"
#include "ScriptedPresenter.h"
#include "TestHttpServer.h"
#include "Utils.h"
#include "WireFrames.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace Zelkan;

namespace {

// A server that answers each task with what the test put in `answers`, by task code.
class HTTPIntfTest : public testing::Test
{
protected:
    // Every request the server sees goes through answer(), so reassigning onRequest in a test body
    // changes the replies even after the transport was built.
    TestHttpServer server { [this](const SeenRequest &request) { return answer(request); } };
    // Default reply: status 200 with an empty plain body, used for any task a test does not
    // script.
    std::function<ServerAnswer(const RequestFrame &)> onRequest = [](const RequestFrame &) {
        return ServerAnswer { 200, PlainResponse({}), 0 };
    };

    // Parses the raw body into a RequestFrame so scripts can switch on frame.Task() rather than on
    // bytes.
    ServerAnswer answer(const SeenRequest &request) { return onRequest(ParseRequest(request.Body)); }

    // The settings text has a [SERVER] section holding serverSection and an [HTTP] section whose
    // URL is this server, followed by httpSection. It is parsed as the constructor runs, so
    // invalid settings throw from this call.
    std::unique_ptr<THTTPIntf> transport(const QString &httpSection, const QString &serverSection = QString())
    {
        return std::make_unique<THTTPIntf>(TIniFile::FromText(QStringLiteral("[SERVER]\n") + serverSection
            + QStringLiteral("\n[HTTP]\nURL=") + server.Url() + QLatin1Char('\n') + httpSection));
    }

    // Decodes every recorded request body in arrival order, which is the order the transport sent
    // them.
    QList<RequestFrame> frames() const
    {
        QList<RequestFrame> list;
        for (const SeenRequest &request : server.Requests())
            list.append(ParseRequest(request.Body));
        return list;
    }
};

ServerAnswer plain(const QByteArray &payload)
{
    return { 200, PlainResponse(payload), 0 };
}

// Scripts the login exchange. Task 11 answers the open-session check with the two flags, task 1
// answers with session 4711, and task 10 with session 4712 and a user name. Any other task gets an
// empty body.
ServerAnswer loginAnswers(const RequestFrame &frame, qint32 hasOpenSession = 0, qint32 mayReplace = 0)
{
    switch (frame.Task()) {
    case 11:
        return plain(WireWriter().int32(hasOpenSession).int32(mayReplace).bytes());
    case 1:
        return plain(WireWriter().int32(4711).bytes());
    case 10:
        return plain(WireWriter().int32(4712).string(QStringLiteral("Иванов")).bytes());
    default:
        return plain({});
    }
}

// Keywords appear in lower and mixed case and still map to ctZLib, clMax and a true Interactive.
// ProxyPort=abc is not a number and reads as port 80, and ProxyAuthentication=true turns on
// BasicAtOnce.
TEST_F(HTTPIntfTest, SettingsAreReadAndKeywordsIgnoreCase)
{
    const auto intf = transport(QStringLiteral("Compressor=zlib\nCompressLevel=max\nProxyServer=proxy.local\n"
                                               "ProxyPort=abc\nProxyUser=u\nProxyPassword=p\nProxyAuthentication=true"),
        QStringLiteral("Interactive=True"));
    EXPECT_EQ(intf->URL(), server.Url());
    EXPECT_EQ(intf->CompressorType(), ctZLib);
    EXPECT_EQ(intf->CompressLevel(), clMax);
    // clMax is reported as server level 9.
    EXPECT_EQ(intf->ServerCompressLevel(), 9);
    EXPECT_EQ(intf->Proxy().Host, QStringLiteral("proxy.local"));
    EXPECT_EQ(intf->Proxy().Port, 80);
    EXPECT_TRUE(intf->Proxy().BasicAtOnce);
    EXPECT_TRUE(intf->GetInteractive());
    // Reading settings sends nothing, so no server session exists yet.
    EXPECT_FALSE(intf->ServerInitialized());
}

// Both messages show the refused value upper-cased: lzma as LZMA and best as BEST.
TEST_F(HTTPIntfTest, UnknownCompressionSettingsAreRefused)
{
    try {
        transport(QStringLiteral("Compressor=lzma"));
        ADD_FAILURE() << "accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Неизвестный алгоритм компрессии LZMA"));
    }
    try {
        transport(QStringLiteral("CompressLevel=best"));
        ADD_FAILURE() << "accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Неизвестный уровень компрессии BEST"));
    }
}

// Tasks 3 and 7 are answered compressed while task 5 is answered plain, so one transport must
// accept either body kind.
TEST_F(HTTPIntfTest, CompressedTransportUsesTheLevelsOfEachTask)
{
    onRequest = [](const RequestFrame &frame) {
        switch (frame.Task()) {
        case 3:
            return ServerAnswer { 200, CompressedResponse(WireWriter().string(QStringLiteral("<R/>")).bytes()), 0 };
        case 5:
            return plain(WireWriter().int32(12).bytes());
        case 7:
            return ServerAnswer { 200,
                CompressedResponse(WireWriter()
                                       .int32(10)
                                       .int32(3)
                                       .string(QStringLiteral("Всего"))
                                       .int32(5)
                                       .int32(1)
                                       .string(QStringLiteral("Шаг"))
                                       .bytes()),
                0 };
        default:
            return plain({});
        }
    };
    const auto intf = transport(QStringLiteral("Compressor=ZLIB\nCompressLevel=DEFAULT"));
    EXPECT_EQ(intf->ExecXML(QStringLiteral("<PUBLIC action=\"get_finyears\"/>")), QStringLiteral("<R/>"));
    EXPECT_EQ(intf->StartTransactJob(QStringLiteral("<JOB/>")), 12);
    // The task 7 answer lays out two int32 values and a caption, twice. The first int32 becomes
    // AllMax, and the two captions fill AllCaption and LocalCaption.
    const TTransactStatus status = intf->GetTransactStatus(12);
    EXPECT_EQ(status.AllMax, 10);
    EXPECT_EQ(status.AllCaption, QStringLiteral("Всего"));
    EXPECT_EQ(status.LocalCaption, QStringLiteral("Шаг"));

    const QList<RequestFrame> sent = frames();
    ASSERT_EQ(sent.size(), 3);
    // With DEFAULT level, ExecXML (task 3) and the status query (task 7) go out as 0x1F03 and
    // 0x1F07, while StartTransactJob (task 5) goes as 0x1005. In each word the low byte is the
    // task code and 0x10 marks a compressed request.
    EXPECT_EQ(sent[0].TaskWord, 0x1F03);
    EXPECT_EQ(
        sent[0].Payload, WireWriter().int32(0).string(QStringLiteral("<PUBLIC action=\"get_finyears\"/>")).bytes());
    EXPECT_EQ(sent[1].TaskWord, 0x1005);
    EXPECT_EQ(sent[2].TaskWord, 0x1F07);
    // The second zlib header byte of the task 7 request is 0x01, the value the stream tests give
    // for clNone and clFastest, while its task word carries 0xF.
    EXPECT_EQ(static_cast<quint8>(sent[2].CompressedPayload.at(1)), 0x01) << "request at level 0";
    // The status query carries a leading int32 0 and then the job id 12, the same shape as the
    // cancel request in the next test.
    EXPECT_EQ(sent[2].Payload, WireWriter().int32(0).int32(12).bytes());
}

// Without a Compressor line every task word lacks the 0x10 bit, even with CompressLevel=MAX.
TEST_F(HTTPIntfTest, WithoutCompressorEveryBodyIsPlain)
{
    onRequest = [](const RequestFrame &frame) {
        // The task 6 answer holds four bytes. The cancel reads the first two as its boolean result
        // and leaves the trailing 0xEE bytes unread.
        return frame.Task() == 6 ? plain(QByteArray("\x01\x00\xEE\xEE", 4)) : plain(WireWriter().string("x").bytes());
    };
    const auto intf = transport(QStringLiteral("CompressLevel=MAX"));
    intf->ExecXML(QStringLiteral("<A/>"));
    EXPECT_TRUE(intf->CancelTransactJob(3)) << "two bytes read, the rest left alone";
    intf->FetchResult(3);
    const QList<RequestFrame> sent = frames();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].TaskWord, 0x0F03);
    EXPECT_EQ(sent[1].TaskWord, 0x0F06);
    EXPECT_EQ(sent[1].Payload, WireWriter().int32(0).int32(3).bytes());
    EXPECT_EQ(sent[2].TaskWord, 0x0F08);
}

// Three POSTs to /ulmar must carry the fixed User-Agent and none of the Content-Type, Accept or
// Expect headers.
TEST_F(HTTPIntfTest, RequestsCarryOnlyTheUserAgentAndReuseTheConnection)
{
    onRequest = [](const RequestFrame &) { return plain(WireWriter().string("ok").bytes()); };
    const auto intf = transport(QString());
    intf->ExecXML(QString(4000, QLatin1Char('x'))); // large enough for curl to want "Expect"
    intf->ExecXML(QStringLiteral("<A/>"));
    intf->ExecXML(QStringLiteral("<B/>"));
    const QList<SeenRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3);
    for (const SeenRequest &request : requests) {
        EXPECT_EQ(request.Method, QStringLiteral("POST"));
        EXPECT_EQ(request.Target, QStringLiteral("/ulmar"));
        EXPECT_EQ(request.Headers.value(QStringLiteral("user-agent")),
            QStringLiteral("Mozilla/3.0 (compatible; Trevan-Order-Client)"));
        EXPECT_FALSE(request.Headers.contains(QStringLiteral("content-type")));
        EXPECT_FALSE(request.Headers.contains(QStringLiteral("accept")));
        EXPECT_FALSE(request.Headers.contains(QStringLiteral("expect")));
    }
    // Equal client ports mean the second and third requests reused the first connection. The
    // streamed message is printed only when they differ.
    EXPECT_EQ(requests[1].RemotePort, requests[0].RemotePort) << "a new connection per request";
    EXPECT_EQ(requests[2].RemotePort, requests[0].RemotePort);
}

// The test server itself acts as the proxy, so requests arrive with the absolute target URL at
// ulmar.invalid, a name that is never resolved here.
TEST_F(HTTPIntfTest, ProxyGetsBasicCredentialsWithTheFirstRequestOnlyWhenAsked)
{
    onRequest = [](const RequestFrame &) { return plain(WireWriter().string("ok").bytes()); };
    const QString proxy
        = QStringLiteral("ProxyServer=127.0.0.1\nProxyPort=%1\nProxyUser=u\nProxyPassword=p\n").arg(server.Port());
    // eager has ProxyAuthentication=TRUE and sends Basic credentials for u:p on its first request.
    // lazy has the same proxy settings without that key and sends no Proxy-Authorization header.
    const auto eager = std::make_unique<THTTPIntf>(
        TIniFile::FromText(QStringLiteral("[HTTP]\nURL=http://ulmar.invalid/app\nProxyAuthentication=TRUE\n") + proxy));
    eager->ExecXML(QStringLiteral("<A/>"));
    const auto lazy = std::make_unique<THTTPIntf>(
        TIniFile::FromText(QStringLiteral("[HTTP]\nURL=http://ulmar.invalid/app\n") + proxy));
    lazy->ExecXML(QStringLiteral("<A/>"));
    const QList<SeenRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].Target, QStringLiteral("http://ulmar.invalid/app"));
    EXPECT_EQ(requests[0].Headers.value(QStringLiteral("proxy-authorization")),
        QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("u:p").toBase64()));
    EXPECT_FALSE(requests[1].Headers.contains(QStringLiteral("proxy-authorization")));
}

TEST_F(HTTPIntfTest, OpenChecksSessionsThenLogsInAndCloseSendsOnce)
{
    onRequest = [](const RequestFrame &frame) { return loginAnswers(frame); };
    const auto intf = transport(QString());
    intf->Close(); // never logged in: nothing is sent
    EXPECT_TRUE(server.Requests().isEmpty());

    const TDateTime date = EncodeDate(2024, 3, 5);
    // Open first sends task 11 with the login and two empty strings. It then sends task 1 with the
    // login, the password, the int64 77 and the date written as yyyy-MM-dd. The task 1 answer 4711
    // becomes the session id.
    intf->Open(QStringLiteral("Петров"), QStringLiteral("ver3:ABC"), 77, date);
    EXPECT_TRUE(intf->ServerInitialized());
    EXPECT_EQ(intf->GetSessionID(), 4711);
    // Only the first Close sends task 2 with the session id. The second finds no session and sends
    // nothing, so exactly three frames are recorded.
    intf->Close();
    intf->Close();
    EXPECT_FALSE(intf->ServerInitialized());
    EXPECT_EQ(intf->GetSessionID(), 0);

    const QList<RequestFrame> sent = frames();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].TaskWord, 0x0F0B);
    EXPECT_EQ(sent[0].Payload, WireWriter().string(QStringLiteral("Петров")).string("").string("").bytes());
    EXPECT_EQ(sent[1].TaskWord, 0x0F01);
    EXPECT_EQ(sent[1].Payload,
        WireWriter()
            .string(QStringLiteral("Петров"))
            .string(QStringLiteral("ver3:ABC"))
            .int64(77)
            .string(QStringLiteral("2024-03-05"))
            .bytes());
    EXPECT_EQ(sent[2].TaskWord, 0x0F02);
    EXPECT_EQ(sent[2].Payload, WireWriter().int32(4711).bytes());
}

TEST_F(HTTPIntfTest, CertificateLoginSendsThePhrasesAndReturnsTheUserName)
{
    onRequest = [](const RequestFrame &frame) { return loginAnswers(frame); };
    const auto intf = transport(QString());
    // The first argument appears in neither frame. The session check sends an empty login plus
    // serial and issuer, and the task 10 answer supplies session 4712 and the returned user name.
    EXPECT_EQ(intf->CrtOpen(QStringLiteral("ignored"), "kp", "sp", "serial", "issuer", "blob", 5, 0),
        QStringLiteral("Иванов"));
    EXPECT_EQ(intf->GetSessionID(), 4712);
    const QList<RequestFrame> sent = frames();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].Payload, WireWriter().string("").string("serial").string("issuer").bytes());
    EXPECT_EQ(sent[1].TaskWord, 0x0F0A);
    // The trailing empty string is what the zero last argument becomes; in the same position Open
    // wrote a real date.
    EXPECT_EQ(sent[1].Payload,
        WireWriter()
            .string("kp")
            .string("sp")
            .string("serial")
            .string("issuer")
            .string("blob")
            .int64(5)
            .string("")
            .bytes());
}

// Error bodies here start with a zero byte and a string instead of going through PlainResponse.
TEST_F(HTTPIntfTest, LoginRefusalsBecomeTheServersErrorOrTheUnknownAnswer)
{
    const auto intf = transport(QString());
    // Only the session check succeeds, so the refusal comes from the login task itself.
    onRequest = [](const RequestFrame &frame) {
        if (frame.Task() == 11)
            return loginAnswers(frame);
        return ServerAnswer { 200,
            QByteArray(1, '\0')
                + WireWriter()
                      .string("error: <ERROR code=\"17\"><MESSAGE>"
                              "<![CDATA[Неверный пароль]]></MESSAGE></ERROR>")
                      .bytes(),
            0 };
    };
    // The ERROR element's code attribute and its CDATA message become the ENError code 17 and its
    // text.
    try {
        intf->Open("u", "p", 0, 0);
        ADD_FAILURE() << "logged in";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Code(), 17);
        EXPECT_EQ(e.Msg(), QStringLiteral("Неверный пароль"));
    }
    // A refused login leaves the transport without a session.
    EXPECT_FALSE(intf->ServerInitialized());

    // An empty string matches no known answer and yields the generic unknown-answer ENError with
    // code -1. This time even the session check gets that answer.
    onRequest = [](const RequestFrame &) {
        return ServerAnswer { 200, QByteArray(1, '\0') + WireWriter().string("").bytes(), 0 };
    };
    try {
        intf->Open("u", "p", 0, 0);
        ADD_FAILURE() << "logged in";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Получен неизвестный ответ от сервера."));
        EXPECT_EQ(e.Code(), -1);
    }
}

// With an open session and mayReplace 0, the login is refused outright, the message names the
// login, and no question is asked.
TEST_F(HTTPIntfTest, OpenSessionIsRefusedOrReplacedAfterAsking)
{
    const auto intf = transport(QString());
    onRequest = [](const RequestFrame &frame) { return loginAnswers(frame, 1, 0); };
    try {
        intf->Open(QStringLiteral("Петров"), "p", 0, 0);
        ADD_FAILURE() << "logged in";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Msg(),
            QStringLiteral("Для пользователя с логином 'Петров' уже существует открытая сессия. "
                           "Вход в систему невозможен."));
    }

    // With mayReplace 1 the user is asked. IDNO ends in EAbort, while IDYES continues and logs in;
    // the question uses MB_YESNO plus MB_ICONQUESTION.
    onRequest = [](const RequestFrame &frame) { return loginAnswers(frame, 1, 1); };
    ScriptedPresenter presenter;
    presenter.Expect(QStringLiteral("Продолжить с закрытием старой сессии?"), IDNO);
    EXPECT_THROW(intf->Open(QStringLiteral("Петров"), "p", 0, 0), EAbort);
    presenter.Expect(QStringLiteral("которая будет закрыта в случае создания новой"), IDYES);
    intf->Open(QStringLiteral("Петров"), "p", 0, 0);
    EXPECT_TRUE(intf->ServerInitialized());
    EXPECT_EQ(presenter.Questions().last().Flags, MB_YESNO + MB_ICONQUESTION);
}

TEST_F(HTTPIntfTest, RefusedConnectionFailsOrIsRetriedAfterAsking)
{
    // ClosedPort gives a port with no listener, so every attempt is refused.
    const QString url = QStringLiteral("URL=http://127.0.0.1:%1/ulmar").arg(ClosedPort());
    // Without Interactive a refusal becomes an ENError at once, for ExecXML and Open alike.
    THTTPIntf quiet(TIniFile::FromText(QStringLiteral("[HTTP]\n") + url));
    try {
        quiet.ExecXML(QStringLiteral("<A/>"));
        ADD_FAILURE() << "no error";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Не удалось установить соединение с сервером."));
    }
    EXPECT_THROW(quiet.Open("u", "p", 0, 0), ENError);

    // With Interactive=TRUE each refusal asks whether to retry. The first IDYES triggers another
    // attempt and the second IDNO ends in EAbort, so exactly two questions are asked.
    THTTPIntf asking(TIniFile::FromText(QStringLiteral("[SERVER]\nInteractive=TRUE\n[HTTP]\n") + url));
    ScriptedPresenter presenter;
    presenter.Expect(QStringLiteral("Повторить попытку?"), IDYES).Expect(QStringLiteral("Повторить попытку?"), IDNO);
    EXPECT_THROW(asking.ExecXML(QStringLiteral("<A/>")), EAbort);
    ASSERT_EQ(presenter.Questions().size(), 2);
    EXPECT_EQ(presenter.Questions().first().Text,
        QStringLiteral("Не удалось восстановить соединение с сервером приложений. Повторить попытку?"));
    EXPECT_EQ(presenter.Questions().first().Flags, 0x2014);
}

// A 502 becomes an ENError saying the application server is unavailable, with its two lines joined
// by a carriage return. A 500 surfaces as EHttpProtocolError.
TEST_F(HTTPIntfTest, BadGatewayIsTheServersUnavailabilityOtherStatusesPassOn)
{
    const auto intf = transport(QString());
    onRequest = [](const RequestFrame &) { return ServerAnswer { 502, {}, 0 }; };
    try {
        intf->ExecXML(QStringLiteral("<A/>"));
        ADD_FAILURE() << "no error";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Msg(), QStringLiteral("Произошла серверная ошибка\rСервер приложений недоступен"));
    }
    onRequest = [](const RequestFrame &) { return ServerAnswer { 500, {}, 0 }; };
    EXPECT_THROW(intf->ExecXML(QStringLiteral("<A/>")), EHttpProtocolError);
}

// The answer lays out, in order: the header array, a finished byte, the int64 data version, the
// record count, the deleted-record array and the data matrix.
TEST_F(HTTPIntfTest, FetchReadsEveryOutputOrTheServersError)
{
    onRequest = [](const RequestFrame &) {
        return plain(WireWriter()
                         .int32(2)
                         .string("ID")
                         .string("NAME")
                         .int8(1)
                         .int64(99)
                         .int32(2)
                         .int32(1)
                         .string("7")
                         .int32(2)
                         .int32(2)
                         .string("1")
                         .string("Первый")
                         .string("2")
                         .string("Второй")
                         .bytes());
    };
    const auto intf = transport(QString());
    TFetchRequest request;
    request.paramNames = { "YEAR" };
    request.paramValues = { "2024" };
    request.maxRows = 100;
    // The matrix has two groups of two strings, and row k of data takes the k-th string of each
    // group. So data[1] holds the second string of the first group and then the second string of
    // the second group.
    const TFetchResult result = intf->Fetch(QStringLiteral("BUDGETS"), request);
    EXPECT_EQ(result.header, QStringList({ "ID", "NAME" }));
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.dataVersion, 99);
    EXPECT_EQ(result.recordCount, 2);
    EXPECT_EQ(result.deletedRecords, QStringList { "7" });
    ASSERT_EQ(result.data.size(), 2);
    EXPECT_EQ(result.data[1], QStringList({ QStringLiteral("Первый"), QStringLiteral("Второй") }));
    // The request carries a leading int32 0, the name, and the parameter names and values as
    // counted arrays. These are followed by three int32 zeros, maxRows 100, another int32 0 and an
    // int64 0.
    EXPECT_EQ(frames().first().Payload,
        WireWriter()
            .int32(0)
            .string("BUDGETS")
            .int32(1)
            .string("YEAR")
            .int32(1)
            .string("2024")
            .int32(0)
            .int32(0)
            .int32(0)
            .int32(100)
            .int32(0)
            .int64(0)
            .bytes());

    // An int32 -1 in place of the header count marks the rest as an error string, decoded like the
    // login errors into code 3 and its message.
    onRequest = [](const RequestFrame &) {
        return plain(WireWriter()
                         .int32(-1)
                         .string("<ERROR code=\"3\"><MESSAGE><![CDATA[Нет доступа]]></MESSAGE></ERROR>")
                         .bytes());
    };
    try {
        intf->Fetch(QStringLiteral("BUDGETS"), request);
        ADD_FAILURE() << "no error";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Code(), 3);
        EXPECT_EQ(e.Msg(), QStringLiteral("Нет доступа"));
    }
}

// Each of the three parts is a count followed by that many records of int32, string, int32, int32
// and int8. The checks show Column1 taking the strings, Column2 the first int32 after the string,
// and Column3 the second.
TEST_F(HTTPIntfTest, MetadataHasThreePartsOfFourColumns)
{
    onRequest = [](const RequestFrame &) {
        WireWriter w;
        w.int32(2).int32(1).string("ID").int32(4).int32(0).int8(1).int32(2).string("NAME").int32(100).int32(1).int8(0);
        // The middle part has count 0 and yields empty columns.
        w.int32(0);
        w.int32(1).int32(9).string("X").int32(8).int32(7).int8(5);
        return plain(w.bytes());
    };
    const TMetadata metadata = transport(QString())->GetMetadata(QStringLiteral("BUDGETS"));
    EXPECT_EQ(metadata[0].Column1, QStringList({ "ID", "NAME" }));
    EXPECT_EQ(metadata[0].Column2, QList<qint32>({ 4, 100 }));
    EXPECT_TRUE(metadata[1].Column0.isEmpty());
    EXPECT_EQ(metadata[2].Column3, QList<qint32>({ 7 }));
}

// Task 3 is answered after a 400 ms delay, and the timer fires at 50 ms while ExecXML is still
// waiting. The wait must therefore let the timer run a second request to completion.
TEST_F(HTTPIntfTest, RequestStartedFromATimerWhileAnotherWaitsIsServed)
{
    onRequest = [](const RequestFrame &frame) {
        if (frame.Task() == 3)
            return ServerAnswer { 200, PlainResponse(WireWriter().string("slow").bytes()), 400 };
        return plain(WireWriter().int32(1).int32(2).string("").int32(3).int32(4).string("poll").bytes());
    };
    const auto intf = transport(QString());
    QString polled;
    bool pollFinishedFirst = false;
    QString slow;
    QTimer::singleShot(50, [&] {
        polled = intf->GetTransactStatus(1).LocalCaption;
        // slow is still empty here only if the nested poll finished before ExecXML returned.
        pollFinishedFirst = slow.isEmpty();
    });
    slow = intf->ExecXML(QStringLiteral("<SLOW/>"));
    EXPECT_EQ(slow, QStringLiteral("slow"));
    EXPECT_EQ(polled, QStringLiteral("poll"));
    EXPECT_TRUE(pollFinishedFirst);
}

// After Finalize a request throws an Exception instead of being answered.
TEST_F(HTTPIntfTest, FinalizedTransportRefusesRequests)
{
    const auto intf = transport(QString());
    intf->Finalize();
    EXPECT_THROW(intf->ExecXML(QStringLiteral("<A/>")), Exception);
}

} // namespace
