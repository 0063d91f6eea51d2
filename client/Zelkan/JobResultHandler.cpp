/*
 * Sends XML tasks to the server and routes the outcome to a caller's callback. Each handler is
 * owned by a static live list from Create until release. Run signs and sends the task, retrying
 * when HandleServerError asks for it. A "job started" answer registers the job with TheJobManager;
 * any other answer is delivered at once. Either way JobFinished runs next: it checks batch
 * subtasks and may offer to ignore an error by re-running the task with a new handler. Only then
 * does it release the handler and call the callback.
 */
#include "JobResultHandler.h"

#include "CompressionUtils.h"
#include "Format.h"
#include "JobManager.h"
#include "KernelCompressionParams.h"
#include "KsFileUtils.h"
#include "Msg_Dlg.h"
#include "NErrorHandler.h"
#include "NXMLUtils.h"
#include "ServIntf.h"
#include "StrUtil.h"

#include <pugixml.hpp>

#include <cstring>
#include <list>

namespace Zelkan {

namespace {

// The prefix of an answer saying the task was queued; the job number follows it.
const QString kJobStarted = QStringLiteral("job started:");

// Handlers live here so that lambdas capturing `this` stay valid until release removes them.
std::list<std::unique_ptr<TJobResultHandler>> &liveHandlers()
{
    static std::list<std::unique_ptr<TJobResultHandler>> handlers;
    return handlers;
}

// Removes the handler from the live list, which destroys it.
void release(const TJobResultHandler *handler)
{
    // The handler is destroyed here. Called from a member function, nothing of the handler may be
    // touched afterwards.
    liveHandlers().remove_if([handler](const auto &live) { return live.get() == handler; });
}

// Any other exception becomes an ENError with code -1 that carries its message.
std::unique_ptr<Exception> asError(const std::exception &e)
{
    // The silent abort stays silent, and an error of the system keeps its code.
    if (const auto *own = dynamic_cast<const Exception *>(&e);
        own && (dynamic_cast<const EAbort *>(own) || dynamic_cast<const ENError *>(own)))
        return own->Clone();
    return std::make_unique<ENError>(ENError::Create(ExceptionMessage(e), -1));
}

} // namespace

TJobResultHandler::TJobResultHandler(
    const TXMLElement &task, QObject *parentForm, bool useProcessForm, bool showLocalProgress)
    : FTask(task)
    , FParentForm(parentForm)
    , FUseProcessForm(useProcessForm)
    , FShowLocalProgress(showLocalProgress)
{
    // Set on the handler's own copy of the task, which Run sends and ReExecute reuses.
    FTask.SetAttribute(QStringLiteral("zip_result"), QStringLiteral("1"));
}

TJobResultHandler *TJobResultHandler::adopt(std::unique_ptr<TJobResultHandler> handler)
{
    liveHandlers().push_back(std::move(handler));
    return liveHandlers().back().get();
}

TJobResultHandler *TJobResultHandler::Create(const TXMLElement &task, TJobFinishedEvent callback, QObject *parentForm,
    bool useProcessForm, bool showLocalProgress)
{
    std::unique_ptr<TJobResultHandler> handler(
        new TJobResultHandler(task, parentForm, useProcessForm, showLocalProgress));
    handler->FJobFinishedEvent = std::move(callback);
    return adopt(std::move(handler));
}

TJobResultHandler *TJobResultHandler::Create(const TXMLElement &task, TJobFinishedEventEx callback, QObject *parentForm,
    bool useProcessForm, bool showLocalProgress)
{
    std::unique_ptr<TJobResultHandler> handler(
        new TJobResultHandler(task, parentForm, useProcessForm, showLocalProgress));
    handler->FJobFinishedEventEx = std::move(callback);
    return adopt(std::move(handler));
}

int TJobResultHandler::LiveHandlerCount()
{
    return static_cast<int>(liveHandlers().size());
}

void TJobResultHandler::SetTrustCode(const TXMLElement &task)
{
    // The tag name is followed by the six attributes in a fixed order, and the MD5 hex of the
    // joined text becomes TRUST_CODE.
    QString joined = task.TagName();
    for (const char *name : { "action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name" })
        joined += task.Attribute(QLatin1String(name));
    task.SetAttribute(QStringLiteral("TRUST_CODE"), MD5Hex(joined));
}

qint32 TJobResultHandler::RunXMLJob(
    const TXMLElement &task, QObject *parentForm, bool useProcessForm, TJobFinishedEvent callback)
{
    // Without a callback the result would have nowhere to go.
    if (!callback)
        throw EAssertionFailed(QStringLiteral("RunXMLJob needs a callback"));
    // Only the exact value "1" turns local progress on.
    const bool showLocal = task.Attribute(QStringLiteral("show_local_progress")) == QLatin1String("1");
    return Create(task, std::move(callback), parentForm, useProcessForm, showLocal)->Run();
}

qint32 TJobResultHandler::RunXMLJobEx(const TXMLElement &task, QObject *parentForm, bool useProcessForm,
    bool showWarningsAndHints, TJobFinishedEventEx callback)
{
    if (!callback)
        throw EAssertionFailed(QStringLiteral("RunXMLJobEx needs a callback"));
    const bool showLocal = task.Attribute(QStringLiteral("show_local_progress")) == QLatin1String("1");
    TJobResultHandler *handler = Create(task, std::move(callback), parentForm, useProcessForm, showLocal);
    handler->SetShowWarningsAndHints(showWarningsAndHints);
    return handler->Run();
}

void TJobResultHandler::SendTask(const QString &taskText, QString &answer, std::unique_ptr<Exception> &error)
{
    // Each attempt checks the connection again. The loop ends on a non-error answer, or when
    // HandleServerError leaves `retry` false.
    for (;;) {
        CheckServerConnection();
        if (SupportsServIntfEx()) {
            QByteArray bytes = taskText.toUtf8();
            if (TCompressionParams::ClientCompressionEnabled())
                CompressBytes(bytes);
            answer = BytesToText(GetServIntfEx().ProcessTransactJobEx(bytes));
        } else {
            const QString sent = TCompressionParams::ClientCompressionEnabled() ? CompressString(taskText) : taskText;
            answer = GetServIntf()->ExecXML(sent);
            // Only answers that carry the compressed form are decompressed.
            if (IsCompressedString(answer))
                answer = DecompressString(answer);
        }
        if (!StartsWith(answer, QStringLiteral("error")))
            return;
        bool retry = false;
        // The error text is taken from the eighth character on.
        HandleServerError(answer.mid(7), retry, error);
        if (!retry)
            return;
    }
}

qint32 TJobResultHandler::Run()
{
    QString answer;
    std::unique_ptr<Exception> error;
    try {
        // The trust code is set before XML() so that the sent text includes it.
        SetTrustCode(FTask);
        SendTask(FTask.XML(), answer, error);
    } catch (const std::exception &e) {
        // The answer is cleared, so an early reply cannot be read as a job start.
        error = asError(e);
        answer.clear();
    }

    if (!error && StartsWith(answer, kJobStarted)) {
        // "job started:42" gives the job number 42.
        const qint32 job = StrToInt(answer.mid(kJobStarted.size()));
        TheJobManager().AddJob(
            job, TJobFinishedEventEx([this](IExecXMLResult &result, std::unique_ptr<Exception> &received) {
                JobFinished(result, received);
            }));
        // When the progress form closes with mrOk, the caller gets -1 instead of the job number.
        // The job stays registered.
        if (FUseProcessForm && Presenter().ShowJobProgress(job, FShowLocalProgress, FParentForm) == mrOk)
            return -1;
        return job;
    }

    // The answer or the error is delivered now. JobFinished releases the handler, so nothing after
    // this line uses `this`.
    DeliverResult(answer, error, FShowWarningsAndHints,
        [this](IExecXMLResult &result, std::unique_ptr<Exception> &received) { JobFinished(result, received); });
    return -1;
}

void TJobResultHandler::CheckBatch(IExecXMLResult &result, std::unique_ptr<Exception> &error)
{
    // Only a top-level "TASK" that arrived without an error is checked subtask by subtask.
    if (error || FTask.TagName() != QLatin1String("TASK"))
        return;
    const TXMLElement root = result.getResultDocument().DocumentElement();
    if (!root)
        return;
    // Completed subtasks leave the task, so that running it again does not repeat them.
    const auto counts = [](const pugi::xml_node &node) {
        return node.type() == pugi::node_element && std::strcmp(node.name(), "ignore_exception") != 0;
    };
    pugi::xml_node subtask = FTask.Node().first_child();
    pugi::xml_node answer = root.Node().first_child();
    while (subtask && answer) {
        if (!counts(subtask)) {
            subtask = subtask.next_sibling();
            continue;
        }
        if (!counts(answer)) {
            answer = answer.next_sibling();
            continue;
        }
        const QString completed = QString::fromUtf8(answer.attribute("completed").value());
        // The next sibling is saved before a subtask is removed, since a removed node has no
        // siblings left.
        const pugi::xml_node next = subtask.next_sibling();
        if (completed == QLatin1String("true")) {
            FTask.Node().remove_child(subtask);
            subtask = next;
        } else {
            subtask = next;
        }
        // The first answer marked "false" becomes the error, read from its errStr CDATA, and the
        // remaining answers go unchecked. An answer marked neither way keeps its subtask.
        if (completed == QLatin1String("false")) {
            const TXMLElement failed(result.getResultDocument().DocumentElement().Document(), answer);
            error = std::make_unique<ENError>(ENError::CreateFromServerResult(
                ReadXMLValue(failed, QStringLiteral("errStr"), TXMLValueKind::CDATA, true).value_or(QString())));
            return;
        }
        answer = answer.next_sibling();
    }
}

bool TJobResultHandler::OfferIgnore(std::unique_ptr<Exception> &error)
{
    const auto *failure = dynamic_cast<const ENError *>(error.get());
    // Only an ignorable ENError that has not already been handled is offered.
    if (!failure || !failure->Ignorable() || IsErrorHandled(*failure))
        return false;
    const QList<TIgnoreParams> records = failure->IgnoreParams().value_or(QList<TIgnoreParams>());
    TMsgDlgButtons buttons { mbYes, mbCancel };
    // Yes-to-all is offered only when the error lists ignore records.
    if (!records.isEmpty())
        buttons = TMsgDlgButtons { mbYes, mbCancel, mbYesToAll };
    const int answer = TMsgDlg::ShowConfirmation(failure->Msg() + QStringLiteral("\r\nИгнорировать ?"), buttons);
    if (answer != mrYes && answer != mrYesToAll)
        return false;
    bool anyCode = false;
    // Each record with a code adds an "ignore_exception" with that id. A plain Yes also copies the
    // record's param; Yes-to-all leaves it out.
    for (const TIgnoreParams &record : records) {
        if (record.Code.isEmpty())
            continue;
        anyCode = true;
        const TXMLElement ignore = FTask.AppendElement(QStringLiteral("ignore_exception"));
        ignore.SetAttribute(QStringLiteral("id"), record.Code);
        if (answer == mrYes)
            ignore.SetAttribute(QStringLiteral("param"), record.Param);
    }
    // When no record has a code, the error's numeric code is used instead.
    if (!anyCode)
        FTask.AppendElement(QStringLiteral("ignore_exception"))
            .SetAttribute(QStringLiteral("id"), QString::number(failure->Code()));
    error.reset();
    // The task, which now includes the new ignore elements, runs again. ReExecute leaves this
    // handler without callbacks, so JobFinished only releases it.
    ReExecute();
    return true;
}

void TJobResultHandler::ReExecute()
{
    // The callback moves to the new handler; this one is left without any.
    if (FJobFinishedEvent)
        RunXMLJob(FTask, FParentForm, FUseProcessForm, std::move(FJobFinishedEvent));
    else if (FJobFinishedEventEx)
        RunXMLJobEx(FTask, FParentForm, FUseProcessForm, true, std::move(FJobFinishedEventEx));
    // Explicitly emptied, because a moved-from std::function is not guaranteed to be empty.
    FJobFinishedEvent = nullptr;
    FJobFinishedEventEx = nullptr;
}

void TJobResultHandler::JobFinished(IExecXMLResult &result, std::unique_ptr<Exception> &error)
{
    try {
        CheckBatch(result, error);
        OfferIgnore(error);
    } catch (...) {
        // On an exception the handler is still released, and the callback is not called.
        release(this);
        throw;
    }
    // The callbacks are moved out first, because release destroys the members that hold them.
    const TJobFinishedEvent textCallback = std::move(FJobFinishedEvent);
    const TJobFinishedEventEx objectCallback = std::move(FJobFinishedEventEx);
    release(this); // the handler is gone from here on
    if (textCallback)
        textCallback(result.getResultText(), error);
    else if (objectCallback)
        objectCallback(result, error);
}

} // namespace Zelkan
