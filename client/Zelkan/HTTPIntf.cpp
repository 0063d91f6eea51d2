/*
 * Implements the server interface over HTTP. Each operation builds a body with CreateRequest,
 * writes the session ID and its fields in the order the server reads them, sends it through
 * SendRequest and reads the answer fields back in a fixed order. Settings are read once by
 * configure, which creates the HTTP client and fixes the proxy, compression and interactive mode.
 * Open or CrtOpen first runs CheckOpenSessions, then stores the session ID that later calls write
 * first. Login answers with result 0 become exceptions through RaiseLoginRefusal, and Finalize
 * drops the HTTP client, so any further send raises.
 */
#include "HTTPIntf.h"

#include "ClientIniParams.h"
#include "Presenter.h"
#include "Utils.h"

namespace Zelkan {

namespace {

const char *const kNoConnection = "Не удалось установить соединение с сервером.";

// User-level errors carry code -1.
ENError userError(const QString &text)
{
    return ENError::Create(text, -1);
}

// Only a case-insensitive "TRUE" counts; empty or any other text gives false.
bool isTrue(const QString &setting)
{
    return setting.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
}

// Reads an Int32 count, then that many records of Int32, String, Int32, Int32 and one byte, each
// field into its own column; a count of zero or less yields an empty part.
TMetadataPart readMetadataPart(TResponseStream &response)
{
    TMetadataPart part;
    const qint32 count = response.ReadInt32();
    for (qint32 i = 0; i < count; ++i) {
        part.Column0.append(response.ReadInt32());
        part.Column1.append(response.ReadString());
        part.Column2.append(response.ReadInt32());
        part.Column3.append(response.ReadInt32());
        response.ReadByte(); // read and not kept
    }
    return part;
}

} // namespace

const QString THTTPIntf::UserAgent = QStringLiteral("Mozilla/3.0 (compatible; Trevan-Order-Client)");

THTTPIntf::THTTPIntf()
{
    // The client parameters serve both the HTTP keys and the "Interactive" key.
    const TSetting fromClient = [](const char *key) { return GetClientIniParam(QLatin1String(key)); };
    configure(fromClient, fromClient);
}

THTTPIntf::THTTPIntf(const TIniFile &ini)
{
    // Both sections are read once and copied into the lambdas, so each key lookup searches the
    // copy.
    const QStringList http = ini.SectionValues(QStringLiteral("HTTP"));
    const QStringList server = ini.SectionValues(QStringLiteral("SERVER"));
    configure([http](const char *key) { return ValueOfName(http, QLatin1String(key)); },
        [server](const char *key) { return ValueOfName(server, QLatin1String(key)); });
}

THTTPIntf::~THTTPIntf() = default;

void THTTPIntf::configure(const TSetting &http, const TSetting &server)
{
    // A new client replaces any previous one.
    FHTTP = std::make_unique<THttpClient>();
    FURL = http("URL");
    FProxy.Host = http("ProxyServer");
    bool portOk = false;
    // An empty or non-numeric port falls back to 80.
    FProxy.Port = http("ProxyPort").toInt(&portOk);
    if (!portOk)
        FProxy.Port = 80;
    FProxy.User = http("ProxyUser");
    FProxy.Password = http("ProxyPassword");
    FProxy.BasicAtOnce = isTrue(http("ProxyAuthentication"));
    FHTTP->SetProxy(FProxy);
    FHTTP->SetUserAgent(UserAgent);

    // Compared in upper case, so "zlib" also selects ctZLib; empty means no compression, and an
    // unknown value throws before the level is read.
    const QString compressor = http("Compressor").toUpper();
    if (compressor.isEmpty() || compressor == QLatin1String("NONE"))
        FCompressorType = ctNone;
    else if (compressor == QLatin1String("ZLIB"))
        FCompressorType = ctZLib;
    else
        throw Exception(QStringLiteral("Неизвестный алгоритм компрессии ") + compressor);

    const QString level = http("CompressLevel").toUpper();
    if (level.isEmpty() || level == QLatin1String("NONE"))
        FCompressLevel = clNone;
    else if (level == QLatin1String("FASTEST"))
        FCompressLevel = clFastest;
    else if (level == QLatin1String("DEFAULT"))
        FCompressLevel = clDefault;
    else if (level == QLatin1String("MAX"))
        FCompressLevel = clMax;
    else
        throw Exception(QStringLiteral("Неизвестный уровень компрессии ") + level);
    // The signed zlib level later packed into the task word, e.g. 9 for clMax and -1 for
    // clDefault.
    FServerCompressLevel = ServerLevel(FCompressLevel);
    FInteractive = isTrue(server("Interactive"));
}

std::unique_ptr<TRequestStream> THTTPIntf::CreateRequest(
    quint8 task, bool requestFromSettings, bool responseFromSettings)
{
    // Whether the body is compressed depends only on the compressor: with ZLib and
    // requestFromSettings false it is still zlib-wrapped, at level clNone. Example with ZLib,
    // clMax and taskExecXML (3): the level 9 gives 0x1000 + 9 * 256 + 3 = 0x1903; with clDefault,
    // -1 becomes 255, masked to 15, giving 0x1F03; without ZLib it is 0x0F03.
    const bool compressed = FCompressorType != ctNone;
    const quint8 responseLevel = compressed && responseFromSettings ? static_cast<quint8>(FServerCompressLevel) : 0;
    return std::make_unique<TRequestStream>(
        MakeTaskInfo(task, compressed, responseLevel), compressed, requestFromSettings ? FCompressLevel : clNone);
}

std::unique_ptr<TResponseStream> THTTPIntf::SendRequest(TRequestStream &request)
{
    if (!FHTTP)
        throw Exception(QStringLiteral("Server Connection is not initialized"));
    // Finishes the body once; every retry below reposts the same completed body.
    request.EndWrite();
    for (;;) {
        // A fresh response per attempt, so nothing from a failed attempt is read.
        auto response = std::make_unique<TResponseStream>();
        try {
            response->ReceiveStream() = FHTTP->Post(FURL, request.SendStream());
            response->StartRead();
            return response;
        } catch (const EConnectionRefused &) {
            response.reset();
            if (!FInteractive)
                throw userError(QString::fromUtf8(kNoConnection));
            const int answer = ShowMessage(
                QStringLiteral("Не удалось восстановить соединение с сервером приложений. Повторить попытку?"),
                MB_YESNO + MB_ICONERROR + MB_TASKMODAL);
            if (answer != IDYES)
                throw EAbort();
        } catch (const EHttpProtocolError &e) {
            // Only status 502 becomes a user message; other HTTP errors propagate unchanged.
            if (e.Status() != 502)
                throw;
            throw userError(QStringLiteral("Произошла серверная ошибка\rСервер приложений недоступен"));
        }
    }
}

// Used by the login calls; a refused connection that reaches here is reported with the same
// no-connection message.
std::unique_ptr<TResponseStream> THTTPIntf::sendLogin(TRequestStream &request)
{
    try {
        return SendRequest(request);
    } catch (const EConnectionRefused &) {
        throw userError(QString::fromUtf8(kNoConnection));
    }
}

void THTTPIntf::RaiseLoginRefusal(TResponseStream &response)
{
    // A non-empty refusal text is handed to HandleServerError from its eighth character on; when
    // it is empty or yields no exception, the generic unknown-answer error is thrown, so this
    // never returns.
    const QString text = response.ReadString();
    if (!text.isEmpty()) {
        bool retry = false;
        std::unique_ptr<Exception> error;
        HandleServerError(text.mid(7), retry, error);
        if (error)
            error->Raise();
    }
    throw userError(QStringLiteral("Получен неизвестный ответ от сервера."));
}

void THTTPIntf::CheckOpenSessions(const QString &UserName, const QString &CrtSerialNumber, const QString &CrtIssuerSN)
{
    // The answer holds two Int32 values: an open-session flag, where only 1 counts, and whether
    // that session may be replaced.
    auto request = CreateRequest(taskCheckOpenSessions, false, false);
    request->WriteString(UserName);
    request->WriteString(CrtSerialNumber);
    request->WriteString(CrtIssuerSN);
    auto response = sendLogin(*request);
    if (response->ServerResult() == 0)
        RaiseLoginRefusal(*response);
    const qint32 hasOpenSession = response->ReadInt32();
    const qint32 mayReplace = response->ReadInt32();
    if (hasOpenSession != 1)
        return;
    // With an open session the login goes on only if it may be replaced and the user agrees; a No
    // throws EAbort.
    if (mayReplace == 0)
        throw userError(QStringLiteral("Для пользователя с логином '") + UserName
            + QStringLiteral("' уже существует открытая сессия. Вход в систему невозможен."));
    const int answer = ShowMessage(QStringLiteral("Для пользователя с логином '") + UserName
            + QStringLiteral("' уже существует открытая сессия, которая будет закрыта в "
                             "случае создания новой. Продолжить с закрытием старой сессии?"),
        MB_YESNO + MB_ICONQUESTION);
    if (answer != IDYES)
        throw EAbort();
}

void THTTPIntf::Open(const QString &UserName, const QString &Password, qint64 BudgetID, TDateTime WorkDate)
{
    // Cleared first, so a failed login, including an EAbort from CheckOpenSessions, leaves the
    // interface not initialized.
    FInitialized = false;
    // The password login checks by user name, with empty certificate fields.
    CheckOpenSessions(UserName, QString(), QString());
    auto request = CreateRequest(taskOpen, false, false);
    request->WriteString(UserName);
    request->WriteString(Password);
    request->WriteInt64(BudgetID);
    request->WriteDateTime(WorkDate);
    auto response = sendLogin(*request);
    if (response->ServerResult() == 0)
        RaiseLoginRefusal(*response);
    FSessionID = response->ReadInt32();
    FInitialized = true;
}

QString THTTPIntf::CrtOpen(const QString &, const QString &KeyPhrase, const QString &SignedPhrase,
    const QString &CrtSerialNumber, const QString &CrtIssuerSN, const QString &CrtEncodedBlob, qint64 BudgetID,
    TDateTime WorkDate)
{
    FInitialized = false;
    // The certificate login checks by serial number and issuer with an empty user name; the first
    // parameter is not used at all.
    CheckOpenSessions(QString(), CrtSerialNumber, CrtIssuerSN);
    auto request = CreateRequest(taskCrtOpen, false, false);
    for (const QString *text : { &KeyPhrase, &SignedPhrase, &CrtSerialNumber, &CrtIssuerSN, &CrtEncodedBlob })
        request->WriteString(*text);
    request->WriteInt64(BudgetID);
    request->WriteDateTime(WorkDate);
    auto response = sendLogin(*request);
    if (response->ServerResult() == 0)
        RaiseLoginRefusal(*response);
    FSessionID = response->ReadInt32();
    // After the session ID the answer carries a user name, which is returned.
    const QString userName = response->ReadString();
    FInitialized = true;
    return userName;
}

void THTTPIntf::Close()
{
    // Close before a login, or a second Close, sends nothing.
    if (!FInitialized)
        return;
    // Cleared before sending, so if the send throws the interface counts as closed while
    // FSessionID keeps its old value.
    FInitialized = false;
    auto request = CreateRequest(taskClose, false, false);
    request->WriteInt32(FSessionID);
    SendRequest(*request); // the answer is not read
    FSessionID = 0;
}

void THTTPIntf::Finalize()
{
    // Every later send throws "Server Connection is not initialized".
    FHTTP.reset();
}

QString THTTPIntf::ExecXML(const QString &XMLTask)
{
    // Both the body and the answer use the configured levels.
    auto request = CreateRequest(taskExecXML, true, true);
    request->WriteInt32(FSessionID);
    request->WriteString(XMLTask);
    return SendRequest(*request)->ReadString();
}

qint32 THTTPIntf::StartTransactJob(const QString &job)
{
    // The job text uses the configured level; the answer, the job ID, is asked for at level 0.
    auto request = CreateRequest(taskStartTransactJob, true, false);
    request->WriteInt32(FSessionID);
    request->WriteString(job);
    return SendRequest(*request)->ReadInt32();
}

bool THTTPIntf::CancelTransactJob(qint32 jobID)
{
    auto request = CreateRequest(taskCancelTransactJob, false, false);
    request->WriteInt32(FSessionID);
    request->WriteInt32(jobID);
    return SendRequest(*request)->ReadBool16();
}

TTransactStatus THTTPIntf::GetTransactStatus(qint32 jobID)
{
    auto request = CreateRequest(taskGetTransactStatus, false, true);
    request->WriteInt32(FSessionID);
    request->WriteInt32(jobID);
    auto response = SendRequest(*request);
    TTransactStatus status;
    // Six fields in this order: overall maximum, position and caption, then the same three for the
    // local step.
    status.AllMax = response->ReadInt32();
    status.AllPosition = response->ReadInt32();
    status.AllCaption = response->ReadString();
    status.LocalMax = response->ReadInt32();
    status.LocalPosition = response->ReadInt32();
    status.LocalCaption = response->ReadString();
    return status;
}

QString THTTPIntf::FetchResult(qint32 jobID)
{
    auto request = CreateRequest(taskFetchResult, false, true);
    request->WriteInt32(FSessionID);
    request->WriteInt32(jobID);
    return SendRequest(*request)->ReadString();
}

TFetchResult THTTPIntf::Fetch(const QString &ProviderName, const TFetchRequest &args)
{
    // The fields go out in the order the server reads them; each array is its count followed by
    // its Strings.
    auto request = CreateRequest(taskFetch, true, true);
    request->WriteInt32(FSessionID);
    request->WriteString(ProviderName);
    request->WriteStringArray(args.paramNames);
    request->WriteStringArray(args.paramValues);
    request->WriteStringArray(args.fields);
    request->WriteStringArray(args.indexFieldNames);
    request->WriteStringArray(args.indexFieldValues);
    request->WriteInt32(args.maxRows);
    request->WriteStringArray(args.headFields);
    request->WriteInt64(args.dataVersion);
    auto response = SendRequest(*request);
    // A negative header count marks a failure, and the next String is the server text for ENError.
    const qint32 headerCount = response->ReadInt32();
    if (headerCount < 0)
        throw ENError::CreateFromServerResult(response->ReadString());
    TFetchResult result;
    // The header Strings carry no count of their own; headerCount serves as theirs.
    result.header = response->ReadStringArray(headerCount);
    result.finished = response->ReadByte() != 0;
    result.dataVersion = response->ReadInt64();
    result.recordCount = response->ReadInt32();
    result.deletedRecords = response->ReadStringArray();
    result.data = response->ReadStringMatrix();
    return result;
}

TMetadata THTTPIntf::GetMetadata(const QString &ProviderName)
{
    auto request = CreateRequest(taskGetMetadata, false, true);
    request->WriteInt32(FSessionID);
    request->WriteString(ProviderName);
    auto response = SendRequest(*request);
    TMetadata metadata;
    // Each part of the metadata is filled in turn from its own count-prefixed records.
    for (TMetadataPart &part : metadata)
        part = readMetadataPart(*response);
    return metadata;
}

} // namespace Zelkan
