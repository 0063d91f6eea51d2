/*
 * Turns each POSTed request body into an answer frame: TAppServer::Handle times the call, passes
 * the body to Impl::handle, maps exceptions to HTTP statuses and writes one log line per request.
 * Impl::handle reads the task code and response level from a TFrameReader and dispatches to
 * per-task code, which reads the remaining request fields in frame order and builds the reply with
 * a TFrameWriter. Most tasks first check their session number through session(), which also
 * refreshes that session. Impl owns the data, session, job, transfer and client-file tables, and
 * the TServerState given to XML tasks refers to them. Bind must run before Run, which blocks until
 * Stop.
 */
#include "AppServer.h"

#include "ServerErrors.h"
#include "ServerFrames.h"
#include "XmlTasks.h"

#include <httplib.h>

#include <QDateTime>

#include <cstdio>

using namespace Zelkan;

namespace {

// Size of the request thread pool installed in the constructor; while keep-alive holds a
// connection open, that connection occupies one worker.
constexpr size_t kWorkerThreads = 128;
// Applied in Bind by calling listen again on the socket the library bound.
constexpr int kListenBacklog = 1024;

// What one request leaves for the log line.
struct TLogEntry
{
    // Stays 0 for tasks that carry no session number and for a refused login.
    qint32 Session = 0;
    int Task = 0;
    QString Name;
    // Stays "ok" unless a handler or Handle records a refusal, an error or an exception.
    QString Result = QStringLiteral("ok");
};

} // namespace

class TAppServer::Impl
{
public:
    // Members are initialised in declaration order, so data is loaded before sessions reads its
    // idle timeout from the settings table (1800 seconds when the setting is absent), and state is
    // bound last to tables that already exist. A non-numeric setting becomes 0 through toInt.
    explicit Impl(const QString &dataDir)
        : data(dataDir)
        , sessions(std::chrono::seconds(
              data.Setting(QStringLiteral("session.idle_seconds"), QStringLiteral("1800")).toInt()))
        , clientFiles(dataDir + QStringLiteral("/client"))
        , state { data, sessions, jobs, transfers, clientFiles }
    {
    }

    TAnswer handle(const QByteArray &body, TLogEntry &log);
    QByteArray login(TFrameReader &request, TLogEntry &log);
    QByteArray checkOpenSessions(TFrameReader &request, TLogEntry &log);
    QByteArray fetch(TFrameReader &request, TLogEntry &log, int level);
    QByteArray metadata(TFrameReader &request, TLogEntry &log, int level);
    /// The session of a task, or an error answer for an unknown or expired one.
    std::optional<qint32> session(TFrameReader &request, TLogEntry &log);

    TServerData data;
    TSessionTable sessions;
    TJobTable jobs;
    TTransferTable transfers;
    TClientFiles clientFiles;
    TServerState state;
    httplib::Server server;
};

namespace {

// Marks the log entry as refused and wraps the error answer as a single string; the login and
// certificate-login paths use it.
QByteArray refusal(const QString &errorAnswer, TLogEntry &log)
{
    log.Result = QStringLiteral("refused");
    return TFrameWriter().String(errorAnswer).Body(0, -1);
}

QString lostSession()
{
    return ErrorAnswer(
        ecSessionLost, QStringLiteral("Сессия не найдена или завершена по времени. Войдите в систему снова."));
}

} // namespace

// Answers two 0/1 flags: whether the user has an open session, and whether a new login may replace
// it. An unknown user gets 0 and 0.
QByteArray TAppServer::Impl::checkOpenSessions(TFrameReader &request, TLogEntry &log)
{
    const QString user = request.String();
    request.String(); // certificate serial number
    request.String(); // certificate issuer
    log.Name = user;
    const auto account = data.User(user);
    const bool open = account && sessions.HasOpenSession(user);
    const bool mayReplace = account && !account->RefuseSecondSession;
    return TFrameWriter().Int32(open ? 1 : 0).Int32(mayReplace ? 1 : 0).Body(1, -1);
}

// The checks run in a fixed order: credentials, then an existing session, then password expiry.
// Only after all three pass is a session opened, and its number is the answer. When an existing
// session may be replaced, the user's sessions are closed before the expiry check, so a login
// refused for an expired password still ends them.
QByteArray TAppServer::Impl::login(TFrameReader &request, TLogEntry &log)
{
    const QString user = request.String();
    const QString digest = request.String();
    const qint64 budget = request.Int64();
    const QString workDate = request.String();
    log.Name = user;
    const auto account = data.User(user);
    // The same answer for an unknown user and a wrong password.
    if (!account || account->Digest != digest)
        return refusal(ErrorAnswer(1, QStringLiteral("Неверное имя пользователя или пароль.")), log);
    if (sessions.HasOpenSession(user)) {
        if (account->RefuseSecondSession)
            return refusal(ErrorAnswer(12, QStringLiteral("Пользователь уже работает в системе.")), log);
        sessions.CloseAllOf(user);
    }
    if (account->MustChangePassword)
        return refusal(ErrorAnswer(ecPasswordExpired,
                           QStringLiteral("Срок действия пароля истёк. "
                                          "{Задайте новый пароль не короче 8 символов}")),
            log);
    const qint32 id = sessions.Open(account->Login, budget, workDate);
    log.Session = id;
    return TFrameWriter().Int32(id).Body(1, -1);
}

// Touch both checks and refreshes the session, so any task carrying a valid number extends that
// session's idle time. The number is logged even when the session is unknown.
std::optional<qint32> TAppServer::Impl::session(TFrameReader &request, TLogEntry &log)
{
    const qint32 id = request.Int32();
    log.Session = id;
    if (!sessions.Touch(id))
        return std::nullopt;
    return id;
}

QByteArray TAppServer::Impl::fetch(TFrameReader &request, TLogEntry &log, int level)
{
    // Every request field is read before the session is checked. The reader therefore always
    // consumes the whole frame, whatever the outcome.
    const auto id = session(request, log);
    TServerData::TFetchArgs args;
    args.Provider = request.String();
    args.ParamNames = request.StringArray();
    args.ParamValues = request.StringArray();
    args.Fields = request.StringArray();
    args.IndexFieldNames = request.StringArray();
    args.IndexFieldValues = request.StringArray();
    args.MaxRows = request.Int32();
    request.StringArray(); // head fields: the header always names the fields sent
    args.DataVersion = request.Int64();
    log.Name = args.Provider;
    const auto refused = [&](const QString &document) {
        log.Result = QStringLiteral("error");
        // A refusal answers -1 followed by the error document instead of the header count.
        return TFrameWriter().Int32(-1).String(document).Body(1, level);
    };
    if (!id)
        return refused(lostSession().mid(7));
    TServerData::TFetchAnswer answer;
    try {
        answer = data.Fetch(args);
    } catch (const std::invalid_argument &e) {
        return refused(ErrorDocument(21, QString::fromUtf8(e.what())));
    }
    // For two header fields and three rows, the frame holds 2, both names, the finished flag, the
    // data version, 3, the deleted IDs, 3 again, 2 as the column count and then six values row by
    // row. With no rows, the column count and the values are left out.
    TFrameWriter writer;
    writer.Int32(static_cast<qint32>(answer.Header.size()));
    for (const QString &name : answer.Header)
        writer.String(name);
    writer.Int8(answer.Finished ? 1 : 0).Int64(answer.DataVersion);
    writer.Int32(static_cast<qint32>(answer.Rows.size())).StringArray(answer.DeletedRecords);
    writer.Int32(static_cast<qint32>(answer.Rows.size()));
    if (!answer.Rows.isEmpty()) {
        writer.Int32(static_cast<qint32>(answer.Header.size()));
        for (const QStringList &row : answer.Rows)
            for (const QString &value : row)
                writer.String(value);
    }
    return writer.Body(1, level);
}

// Three parts of (ordinal, name, type, size, required) records: the fields, the key
// fields and the order fields. An unknown provider has none.
QByteArray TAppServer::Impl::metadata(TFrameReader &request, TLogEntry &log, int level)
{
    const auto id = session(request, log);
    const QString provider = request.String();
    log.Name = provider;
    QList<TServerData::TFieldInfo> fields;
    try {
        // Without a valid session or with an unknown provider, fields stays empty. The answer then
        // lists no fields and two empty key parts; only the unknown provider is noted in the log.
        if (id)
            fields = data.Fields(provider);
    } catch (const std::invalid_argument &) {
        log.Result = QStringLiteral("unknown provider");
    }
    TFrameWriter writer;
    writer.Int32(static_cast<qint32>(fields.size()));
    // Each record uses the field's position as its ordinal, sends 0 as the size and sends the
    // required flag as one byte.
    for (qsizetype i = 0; i < fields.size(); ++i)
        writer.Int32(static_cast<qint32>(i))
            .String(fields[i].Name)
            .Int32(fields[i].Type)
            .Int32(0)
            .Int8(fields[i].Required);
    // Whenever the provider has fields, the key part and the order part each hold the single ID
    // field, described as type 1 and required.
    for (int part = 0; part < 2; ++part) {
        writer.Int32(fields.isEmpty() ? 0 : 1);
        if (!fields.isEmpty())
            writer.Int32(0).String(QStringLiteral("ID")).Int32(1).Int32(0).Int8(1);
    }
    return writer.Body(1, level);
}

// Task codes not listed in the switch throw EBadFrame, which Handle turns into a 400 answer.
TAppServer::TAnswer TAppServer::Impl::handle(const QByteArray &body, TLogEntry &log)
{
    TFrameReader request(body);
    log.Task = request.Task();
    const int level = request.ResponseLevel();
    switch (request.Task()) {
    case taskCheckOpenSessions:
        return { 200, checkOpenSessions(request, log) };
    case taskOpen:
        return { 200, login(request, log) };
    case taskCrtOpen:
        return { 200,
            refusal(ErrorAnswer(13, QStringLiteral("Вход по сертификату на этом сервере не настроен.")), log) };
    case taskClose:
        // The number is closed as given, without a check through session().
        sessions.Close(request.Int32());
        return { 200, TFrameWriter().Body(1, -1) };
    case taskExecXML: {
        const auto id = session(request, log);
        const QString task = request.String();
        // A lost session answers the same kind of error text an XML task returns, and any answer
        // beginning with "error" is logged as an error.
        QString answer = id ? ExecuteXmlTask(state, *id, task, log.Name) : lostSession();
        if (answer.startsWith(QLatin1String("error")))
            log.Result = QStringLiteral("error");
        return { 200, TFrameWriter().String(answer).Body(1, level) };
    }
    case taskStartTransactJob: {
        const auto id = session(request, log);
        const QString task = request.String();
        const QString answer = id ? ExecuteXmlTask(state, *id, task, log.Name) : lostSession();
        // A started job is reported as "job started: N"; skipping the 13-character prefix leaves
        // N, so "job started: 42" gives 42. Any other answer, including a lost session, gives -1.
        const qint32 job = answer.startsWith(QLatin1String("job started: ")) ? answer.mid(13).toInt() : -1;
        return { 200, TFrameWriter().Int32(job).Body(1, level) };
    }
    case taskGetTransactStatus: {
        const auto id = session(request, log);
        const qint32 job = request.Int32();
        // An unknown job or a lost session shows a placeholder status: 1 of 1 overall with a
        // not-found caption, and an empty local part.
        const auto status = id ? jobs.Status(*id, job) : std::nullopt;
        const TJobTable::TStatus shown
            = status.value_or(TJobTable::TStatus { 1, 1, QStringLiteral("Задание не найдено"), 0, 0, QString() });
        return { 200,
            TFrameWriter()
                .Int32(shown.AllMax)
                .Int32(shown.AllPosition)
                .String(shown.AllCaption)
                .Int32(shown.LocalMax)
                .Int32(shown.LocalPosition)
                .String(shown.LocalCaption)
                .Body(1, level) };
    }
    case taskCancelTransactJob: {
        const auto id = session(request, log);
        const qint32 job = request.Int32();
        // Answers 1 only when the session is valid and the job table accepted the cancellation.
        return { 200, TFrameWriter().Int16(id && jobs.Cancel(*id, job) ? 1 : 0).Body(1, -1) };
    }
    case taskFetchResult: {
        const auto id = session(request, log);
        const qint32 job = request.Int32();
        return { 200, TFrameWriter().String(id ? jobs.TakeResult(*id, job) : lostSession()).Body(1, level) };
    }
    case taskFetch:
        return { 200, fetch(request, log, level) };
    case taskGetMetadata:
        return { 200, metadata(request, log, level) };
    default:
        throw EBadFrame("unknown task code");
    }
}

TAppServer::TAppServer(const QString &dataDir)
    : m_impl(std::make_unique<Impl>(dataDir))
{
    // Every workstation keeps its connection open between calls, so the pool must hold
    // a thread per connected client rather than per core.
    m_impl->server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // A connection may carry up to 100000 requests and is dropped after 60 seconds without one.
    m_impl->server.set_keep_alive_max_count(100000);
    m_impl->server.set_keep_alive_timeout(60);
    m_impl->server.set_tcp_nodelay(true); // small answers must not wait for the peer's delayed ACK
    // The pattern matches every path, so any POST reaches Handle whatever its URL.
    m_impl->server.Post(R"(.*)", [this](const httplib::Request &request, httplib::Response &response) {
        const TAnswer answer = Handle(QByteArray::fromStdString(request.body));
        response.status = answer.Status;
        response.set_content(answer.Body.toStdString(), "application/octet-stream");
    });
}

TAppServer::~TAppServer() = default;

TAppServer::TAnswer TAppServer::Handle(const QByteArray &body)
{
    const auto started = std::chrono::steady_clock::now();
    TLogEntry log;
    TAnswer answer;
    try {
        // EBadFrame is caught before the general std::exception. Its message reaches the client in
        // a 400 answer, while any other failure shows the client only a generic 500 text and
        // leaves the detail to the log.
        answer = m_impl->handle(body, log);
    } catch (const EBadFrame &e) {
        log.Result = QStringLiteral("bad frame: ") + QString::fromUtf8(e.what());
        answer = { 400, QByteArray("malformed request body: ") + e.what() };
    } catch (const std::exception &e) {
        log.Result = QStringLiteral("failed: ") + QString::fromUtf8(e.what());
        answer = { 500, QByteArray("server failure") };
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // A line looks like "<time> session=5 task=9 MENUITEM 3.2ms ok"; an empty name prints as "-".
    std::fprintf(stderr, "%s session=%d task=%d %s %.1fms %s\n",
        qPrintable(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)), log.Session, log.Task,
        qPrintable(log.Name.isEmpty() ? QStringLiteral("-") : log.Name), ms, qPrintable(log.Result));
    return answer;
}

int TAppServer::Bind(const QString &host, int port)
{
    const std::string address = host.toStdString();
    socket_t listening = INVALID_SOCKET;
    // The hook runs on the socket the library creates while binding and records it, so the backlog
    // can be raised afterwards. bind_to_any_port returns the chosen port, while bind_to_port
    // reports only success, hence the mapping to port or -1.
    m_impl->server.set_socket_options([&listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening = sock;
    });
    const int bound = port == 0 ? m_impl->server.bind_to_any_port(address.c_str())
                                : (m_impl->server.bind_to_port(address.c_str(), port) ? port : -1);
    // The library listens with a backlog of 5; many workstations connecting at once need
    // more, and listening again on the bound socket raises it.
    if (bound >= 0 && listening != INVALID_SOCKET)
        ::listen(listening, kListenBacklog);
    // Restores the default hook so that later sockets no longer write into the local variable
    // after Bind returns.
    m_impl->server.set_socket_options(httplib::default_socket_options);
    return bound;
}

void TAppServer::Run()
{
    // Blocks and serves requests until Stop; Bind must have succeeded first.
    m_impl->server.listen_after_bind();
}

void TAppServer::Stop()
{
    m_impl->server.stop();
}
