#pragma once

#include "ExecXMLResult.h"
#include "NError.h"
#include "XMLUtils.h"
#include "ZelkanExport.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Zelkan {

/// The text form of a finished callback: the result text and the error, which the
/// callback may take over (reset) to consume it.
using TJobFinishedEvent = std::function<void(const QString &Result, std::unique_ptr<Exception> &Error)>;

/// Sends one XML task and brings its result to the caller's callback. The task element
/// is stamped (`zip_result`, `TRUST_CODE`) and changed in place. Every handler belongs to
/// the process-wide list of live handlers from its creation until its result has been
/// delivered; those still there at the end of the program go with the list.
class ZELKAN_EXPORT TJobResultHandler
{
public:
    /// A handler with the text callback.
    static TJobResultHandler *Create(const TXMLElement &task, TJobFinishedEvent callback, QObject *parentForm,
        bool useProcessForm, bool showLocalProgress);
    /// A handler with the object callback.
    static TJobResultHandler *Create(const TXMLElement &task, TJobFinishedEventEx callback, QObject *parentForm,
        bool useProcessForm, bool showLocalProgress);

    bool ShowWarningsAndHints() const { return FShowWarningsAndHints; }
    void SetShowWarningsAndHints(bool value) { FShowWarningsAndHints = value; }

    /// Sends the task. Returns the job number when the server started a job, -1 when the
    /// result was delivered at once. The handler may be gone when it returns.
    qint32 Run();

    /// Runs a task with a text callback; the subtask bar is shown when the task asks for
    /// it with `show_local_progress="1"`.
    static qint32 RunXMLJob(
        const TXMLElement &task, QObject *parentForm, bool useProcessForm, TJobFinishedEvent callback);
    /// Runs a task with an object callback.
    static qint32 RunXMLJobEx(const TXMLElement &task, QObject *parentForm, bool useProcessForm,
        bool showWarningsAndHints, TJobFinishedEventEx callback);

    /// Sets `TRUST_CODE` to the MD5 of the tag name and the values of `action`, `ID`,
    /// `VERSION`, `DOCUMENT_ID`, `DOCUMENTCLASS_ID` and `ref_name`, joined.
    static void SetTrustCode(const TXMLElement &task);

    /// How many handlers wait for their results.
    static int LiveHandlerCount();

private:
    TJobResultHandler(const TXMLElement &task, QObject *parentForm, bool useProcessForm, bool showLocalProgress);
    static TJobResultHandler *adopt(std::unique_ptr<TJobResultHandler> handler);

    void SendTask(const QString &taskText, QString &answer, std::unique_ptr<Exception> &error);
    void JobFinished(IExecXMLResult &result, std::unique_ptr<Exception> &error);
    void CheckBatch(IExecXMLResult &result, std::unique_ptr<Exception> &error);
    /// Asks whether to ignore an ignorable error; true when the task was sent again.
    bool OfferIgnore(std::unique_ptr<Exception> &error);
    void ReExecute();

    TXMLElement FTask;
    TJobFinishedEvent FJobFinishedEvent;
    TJobFinishedEventEx FJobFinishedEventEx;
    QObject *FParentForm = nullptr;
    bool FUseProcessForm = false;
    bool FShowLocalProgress = false;
    bool FShowWarningsAndHints = true;
};

} // namespace Zelkan
