#pragma once

#include "DateTime.h"
#include "JobManager.h"
#include "ZelkanExport.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QVariantList>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace Zelkan {

/// Percent (halves to even) and remaining time of work done `position` of `maximum` since
/// `start`; nothing when position or maximum is not positive or there is no start.
struct TEstimate
{
    int Percent = 0;
    TDateTime Remaining = 0;
};
ZELKAN_EXPORT std::optional<TEstimate> EstimateRemainingTime(int position, int maximum, TDateTime start, TDateTime now);

/// The extended progress text for the overall bar.
ZELKAN_EXPORT QString ProgressInfoText(int position, int maximum, TDateTime start, TDateTime now);

/// Wraps a caption at blanks (inside a word that is longer than a line) to lines narrower
/// than `width` less the width of "X"; lines are joined with CR LF.
ZELKAN_EXPORT QString WrapCaption(const QString &text, int width, const QFontMetrics &metrics);

/// The modal window that shows the progress of a server job (both bars, counts, elapsed and
/// remaining time) with "Скрыть" (the job goes on, result OK) and "Отмена" (asks the server
/// to cancel; the window stays until the job ends), or of a long local procedure.
class ZELKAN_EXPORT Tfrm_ProcessAction : public QDialog
{
public:
    /// A local procedure: gets the window (for `incAll`/`incLocal`) and its arguments, and
    /// returns the window's result code.
    using TProcFunc = std::function<int(Tfrm_ProcessAction &form, const QVariantList &params)>;

    Tfrm_ProcessAction(QWidget *owner, bool showLocalProgress, bool jobMode, bool cancelable);
    ~Tfrm_ProcessAction() override;

    /// Follows the job and shows the window modally; true when it closed with OK.
    bool ShowJobProgress(qint32 jobID);
    /// Starts the task as a job, follows it and returns its result root with its warnings
    /// and hints; closing the window otherwise ends with the silent abort.
    TXMLElement StartXMLJob(const QString &task, QString &warnings, QString &hints);
    /// Runs a local procedure while the window shows; returns its result code.
    int DoJobModal(TProcFunc proc, const QVariantList &params, bool showLocalProgress, int amount);
    void incAll(int d);
    void incLocal(int d);

    /// Follows a job without showing the window (tests, and the start of ShowJobProgress).
    void Follow(qint32 jobID);
    QString ExtendedProgressInfo() const;
    QString OverallCaption() const;
    bool CancelEnabled() const;
    bool CancelVisible() const;
    bool OkPanelVisible() const;
    void SetShowExtendedProgressInfo(bool value) { FShowExtendedProgressInfo = value; }
    QTimer &Timer() { return tmr; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnJobEvent(TJobEventCode code, TJobInfo *job);
    void UpdateProgressInfo();
    void ArrangePanels();
    void Unsubscribe();
    void OnTimer();

    qint32 FJobID = 0;
    TJobInfo *FJob = nullptr;
    std::optional<int> HandleEvent;
    bool FAssMode;
    TProcFunc FProc;
    QVariantList FProcParams;
    std::exception_ptr FProcError;
    bool Cancelling = false;
    TXMLElement FResult;
    QString FWarnings;
    QString FHints;
    bool FLocalTaskProgress;
    bool FShowExtendedProgressInfo = true;
    bool FCancelable;

    QLabel *lbl_all;
    QWidget *pnlExtendedProgressInfo;
    QLabel *lblExtProgInfo;
    QProgressBar *bar_All;
    QWidget *panelLocal;
    QLabel *lbl_local;
    QProgressBar *bar_Local;
    QWidget *panelCancelable;
    QPushButton *btn_Background;
    QPushButton *btn_Cancel;
    QWidget *pnlOkButton;
    QTimer tmr;
};

} // namespace Zelkan
