#include "JobResultHandler.h"

#include "CompressionUtils.h"
#include "Format.h"
#include "KernelCompressionParams.h"
#include "KsFileUtils.h"
#include "ServIntf.h"
#include "StrUtil.h"

#include <list>

namespace Zelkan {

namespace {

const QString kJobStarted = QStringLiteral("job started:");

std::list<std::unique_ptr<TJobResultHandler>> &liveHandlers()
{
    static std::list<std::unique_ptr<TJobResultHandler>> handlers;
    return handlers;
}

// Removes the handler from the live list, which destroys it.
void release(const TJobResultHandler *handler)
{
    liveHandlers().remove_if([handler](const auto &live) { return live.get() == handler; });
}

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
    QString joined = task.TagName();
    for (const char *name : { "action", "ID", "VERSION", "DOCUMENT_ID", "DOCUMENTCLASS_ID", "ref_name" })
        joined += task.Attribute(QLatin1String(name));
    task.SetAttribute(QStringLiteral("TRUST_CODE"), MD5Hex(joined));
}

qint32 TJobResultHandler::RunXMLJob(
    const TXMLElement &task, QObject *parentForm, bool useProcessForm, TJobFinishedEvent callback)
{
    if (!callback)
        throw EAssertionFailed(QStringLiteral("RunXMLJob needs a callback"));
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
            if (IsCompressedString(answer))
                answer = DecompressString(answer);
        }
        if (!StartsWith(answer, QStringLiteral("error")))
            return;
        bool retry = false;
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
        SetTrustCode(FTask);
        SendTask(FTask.XML(), answer, error);
    } catch (const std::exception &e) {
        error = asError(e);
        answer.clear();
    }

    if (!error && StartsWith(answer, kJobStarted)) {
        const qint32 job = StrToInt(answer.mid(kJobStarted.size()));
        // Waiting for server jobs arrives with the job manager; until then such an answer
        // is reported instead of being lost.
        error = std::make_unique<ENError>(ENError::Create(
            Format(QStringLiteral("Сервер запустил задание %d в фоновом режиме, а ожидание фоновых заданий "
                                  "в этой версии клиента недоступно."),
                { job }),
            QString()));
        answer.clear();
    }

    DeliverResult(answer, error, FShowWarningsAndHints,
        [this](IExecXMLResult &result, std::unique_ptr<Exception> &received) { JobFinished(result, received); });
    return -1;
}

void TJobResultHandler::JobFinished(IExecXMLResult &result, std::unique_ptr<Exception> &error)
{
    const TJobFinishedEvent textCallback = std::move(FJobFinishedEvent);
    const TJobFinishedEventEx objectCallback = std::move(FJobFinishedEventEx);
    release(this); // the handler is gone from here on
    if (textCallback)
        textCallback(result.getResultText(), error);
    else if (objectCallback)
        objectCallback(result, error);
}

} // namespace Zelkan
