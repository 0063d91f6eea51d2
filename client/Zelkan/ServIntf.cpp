/*
 * Keeps the process's one server connection in a single shared state record and routes logins, XML
 * tasks and job results through it. Init or SetServIntf installs an HTTP transport as Current.
 * InitializeServer, InitializeNoBodyServer or OpenConnection then close any session and log in,
 * remembering user, budget and date, and FinalizeServer finalises and drops the interface. Stash
 * and FinalizeAndPop keep one earlier interface aside while another is used, and HandleServerError
 * can ask a registered login object to log in again.
 */
#include "ServIntf.h"

#include "ClientIniParams.h"
#include "CompressionUtils.h"
#include "ExecXMLResult.h"
#include "HTTPIntf.h"
#include "JobResultHandler.h"
#include "NStringUtils.h"
#include "Presenter.h"
#include "Utils.h"

#include <cmath>

namespace Zelkan {

namespace {

// Shared by every function below through state(). Anonymous marks that the open session is the one
// made by InitializeNoBodyServer, and Stashed with StashedCorbaMode hold what Stash set aside.
struct TServIntfState
{
    std::shared_ptr<IServIntf> Current;
    bool CorbaMode = false;
    bool Anonymous = false;
    QString UserName;
    qint64 BudgetID = 0;
    TDateTime WorkDate = 0;
    std::shared_ptr<ILoginForm> LoginForm;
    std::shared_ptr<IServIntf> Stashed;
    bool StashedCorbaMode = false;

    // Only the stashed interface is closed here; Current goes with the record without Close or
    // Finalize.
    ~TServIntfState()
    {
        // A kept connection is closed and finalised when the program ends.
        if (!Stashed)
            return;
        try {
            if (Stashed->ServerInitialized())
                Stashed->Close();
            Stashed->Finalize();
        } catch (const std::exception &) {
            // The server may be gone already; the program ends all the same.
        }
    }
};

TServIntfState &state()
{
    // A function-local static is built on first use, so the record exists whatever order other
    // statics start in.
    static TServIntfState instance;
    return instance;
}

bool isHttpMode(const QString &serverMode)
{
    // Only "HTTP" in any letter case passes; an empty or missing parameter also ends in the CORBA
    // error.
    return serverMode.compare(QStringLiteral("HTTP"), Qt::CaseInsensitive) == 0;
}

[[noreturn]] void raiseNoCorbaTransport(const QString &serverMode)
{
    // An empty mode is shown as CORBA, so the message never names a blank mode.
    throw ENError::Create(
        QStringLiteral("Режим работы с сервером «%1» не поддерживается: в этой сборке клиента нет транспорта CORBA. "
                       "Укажите ServerMode=HTTP в файле настроек клиента.")
            .arg(serverMode.isEmpty() ? QStringLiteral("CORBA") : serverMode),
        QString());
}

} // namespace

void SetServIntf(std::shared_ptr<IServIntf> intf, bool corbaMode)
{
    state().Current = std::move(intf);
    state().CorbaMode = corbaMode;
    state().Anonymous = false;
}

void Init()
{
    const QString mode = GetClientIniParam(QStringLiteral("ServerMode"));
    if (!isHttpMode(mode))
        raiseNoCorbaTransport(mode);
    SetServIntf(std::make_shared<THTTPIntf>(), false);
}

void Init(const TIniFile &Ini)
{
    const QString mode = ValueOfName(Ini.SectionValues(QStringLiteral("SERVER")), QStringLiteral("ServerMode"));
    if (!isHttpMode(mode))
        raiseNoCorbaTransport(mode);
    SetServIntf(std::make_shared<THTTPIntf>(Ini), false);
}

std::shared_ptr<IServIntf> GetServIntf()
{
    return state().Current;
}

void CheckServerConnection()
{
    if (!state().Current)
        throw Exception(QStringLiteral("Server Connection is not initialized"));
}

void InitializeServer(const QString &UserName, const QString &Password, qint64 BudgetID, TDateTime WorkDate)
{
    CheckServerConnection();
    IServIntf &intf = *state().Current;
    // Close comes first so a login never stacks on an earlier session. Anonymous is cleared at
    // once, so a throwing Open leaves the state non-anonymous.
    intf.Close();
    state().Anonymous = false;
    // Open runs only when Close left the transport uninitialised. Name, budget and date are stored
    // only after Open returns, so a throwing Open keeps the earlier ones.
    if (!intf.ServerInitialized())
        intf.Open(UserName, EncodePassword(Password), BudgetID, WorkDate);
    state().UserName = UserName;
    state().BudgetID = BudgetID;
    state().WorkDate = WorkDate;
    state().Anonymous = false;
}

void InitializeNoBodyServer()
{
    CheckServerConnection();
    // An open anonymous session is reused; a named session is replaced.
    if (state().Current->ServerInitialized() && state().Anonymous)
        return;
    // std::trunc drops the fraction of Now(), the part ValToDateTime treats as time of day, so the
    // anonymous login carries the date alone.
    InitializeServer(QStringLiteral("nobody"), QString(), 0, std::trunc(Now()));
    // Set only after InitializeServer returns, since that call clears the flag itself.
    state().Anonymous = true;
}

QString OpenConnection(const QString &UserName, const QString &KeyPhrase, const QString &SignedPhrase,
    const QString &CrtSerialNumber, const QString &CrtIssuerSN, const QString &CrtEncodedBlob, qint64 BudgetID,
    TDateTime WorkDate)
{
    CheckServerConnection();
    IServIntf &intf = *state().Current;
    intf.Close();
    state().Anonymous = false;
    // Unlike InitializeServer there is no ServerInitialized check, so the certificate login always
    // runs. The name it returns, not the one passed in, is remembered.
    const QString shownName = intf.CrtOpen(
        UserName, KeyPhrase, SignedPhrase, CrtSerialNumber, CrtIssuerSN, CrtEncodedBlob, BudgetID, WorkDate);
    state().UserName = shownName;
    state().BudgetID = BudgetID;
    state().WorkDate = WorkDate;
    return shownName;
}

void FinalizeServer()
{
    if (!state().Current)
        return;
    // Current is emptied before Finalize runs, so even a throwing Finalize leaves no interface
    // behind. The local pointer keeps the object alive until Finalize returns.
    const std::shared_ptr<IServIntf> intf = std::move(state().Current);
    state().Current.reset();
    state().Anonymous = false;
    intf->Finalize();
}

bool ServerInitialized()
{
    return state().Current && state().Current->ServerInitialized();
}

QString ExecXML(const QString &XMLTask)
{
    const TXMLElement task = LoadFromXML(XMLTask, false);
    if (!task)
        throw ENError::Create(QStringLiteral("Системная ошибка. Неверное XML задание: ") + XMLTask, QString());
    if (task.HasAttribute(QStringLiteral("timeout")))
        throw ENError::Create(QStringLiteral("Данный метод не поддерживает асинхронный запуск"), QString());
    QString result;
    std::unique_ptr<Exception> error;
    // The handler only records the text and the error. The error is raised after RunXMLJob has
    // returned.
    TJobResultHandler::RunXMLJob(task, nullptr, false, [&](const QString &text, std::unique_ptr<Exception> &received) {
        result = text;
        error = std::move(received);
    });
    if (error)
        error->Raise();
    return result;
}

TXMLDocument ParseResult(const QString &Result)
{
    // An empty result skips parsing and shows no warnings.
    if (Result.isEmpty())
        return TXMLDocument();
    const TXMLDocument document(LoadFromXML(Result, true));
    ShowWarningsAndHints(SplitWarningsAndHints(document));
    return document;
}

QString GetErrorMsg(const std::exception &E)
{
    if (const auto *error = dynamic_cast<const ENError *>(&E))
        return error->Msg();
    return ExceptionMessage(E);
}

TDateTime ValToDateTime(const QString &S, TFieldDataType DataType)
{
    const TDateTime value = NStringToDateTime(S);
    // Example: 45000.75 gives 45000 as Date and 0.75 as Time. For -1.25, trunc gives -1 and fabs
    // turns -0.25 into a Time of 0.25.
    switch (DataType) {
    case TFieldDataType::Date:
        return std::trunc(value);
    case TFieldDataType::Time:
        return std::fabs(value - std::trunc(value));
    case TFieldDataType::DateTime:
        break;
    }
    return value;
}

void Stash()
{
    // This is a copy, not a move: Current stays in use and shares the object with Stashed until it
    // is replaced.
    state().Stashed = state().Current;
    state().StashedCorbaMode = state().CorbaMode;
}

void FinalizeAndPop()
{
    FinalizeServer();
    // Without an earlier Stash, Stashed is null and no interface is left current.
    state().Current = std::move(state().Stashed);
    state().CorbaMode = state().StashedCorbaMode;
    state().Stashed.reset();
}

void RegisterLoginForm(std::shared_ptr<ILoginForm> form)
{
    state().LoginForm = std::move(form);
}

void UnregisterLoginForm()
{
    state().LoginForm.reset();
}

void HandleServerError(const QString &ErrorText, bool &Retry, std::unique_ptr<Exception> &Error)
{
    // Retry is reset on every path, so only a successful re-login sets it.
    Retry = false;
    auto error = std::make_unique<ENError>(ENError::CreateFromServerResult(ErrorText));
    // For any other error code, or with no registered login object, the server's error goes back
    // to the caller as the error to raise.
    if (error->Code() != 8 || !state().LoginForm) {
        Error = std::move(error);
        return;
    }
    // Cleared here, so a successful re-login hands the caller Retry with no error.
    Error.reset();
    if (state().LoginForm->Logon()) {
        Retry = true;
        return;
    }
    Presenter().CloseMainWindow();
    // The request cannot be answered; the caller ends quietly while the program closes.
    Error = std::make_unique<EAbort>();
}

bool IsCorbaMode()
{
    // CorbaMode alone is not enough: without a current interface the answer is false.
    return state().Current && state().CorbaMode;
}

bool SupportsServIntfEx()
{
    // dynamic_cast of a null Current yields null, so no interface means false.
    return dynamic_cast<IServIntfEx *>(state().Current.get()) != nullptr;
}

IServIntfEx &GetServIntfEx()
{
    CheckServerConnection();
    auto *extension = dynamic_cast<IServIntfEx *>(state().Current.get());
    if (!extension)
        throw Exception(QStringLiteral("Ошибка получения интерфейса IServIntfEx"));
    return *extension;
}

QString FetchResult(qint32 jobID)
{
    CheckServerConnection();
    // The transport returns the result compressed, and it is unpacked before it is returned.
    return DecompressString(state().Current->FetchResult(jobID));
}

} // namespace Zelkan
