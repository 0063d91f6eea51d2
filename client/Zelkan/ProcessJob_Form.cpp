/*
 * Shows the progress window of a server job or of a local procedure, together with the text
 * helpers it uses. In job mode Follow subscribes to the job manager, and OnJobEvent copies the
 * job's captions and bar positions into the window. A failed job closes the window at once, while
 * a finished one shows an Ok panel. DoJobModal instead runs a procedure once the window is up, and
 * the procedure moves the bars through incAll and incLocal. The destructor, a finished job and a
 * destroyed manager all unsubscribe, so no job event reaches a window that has gone.
 */
#include "ProcessJob_Form.h"

#include "Clock.h"
#include "ExecXMLResult.h"
#include "Format.h"
#include "Presenter.h"
#include "ServIntf.h"
#include "Utils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace Zelkan {

namespace {

QString longTime(TDateTime duration)
{
    // Only the fraction of a day is kept, so 1.25 days shows as "06:00:00".
    const TDateTimeParts p = DecodeDateTime(std::fabs(duration - std::trunc(duration))); // a day or more wraps
    return QStringLiteral("%1:%2:%3")
        .arg(p.Hour, 2, 10, QLatin1Char('0'))
        .arg(p.Minute, 2, 10, QLatin1Char('0'))
        .arg(p.Second, 2, 10, QLatin1Char('0'));
}

const char *const kInfoFormat = "Обработано: %d/%d (%d%%)\r\nВремя в обработке: %s\r\n"
                                "Ориентировочное время до завершения обработки: %s";

} // namespace

std::optional<TEstimate> EstimateRemainingTime(int position, int maximum, TDateTime start, TDateTime now)
{
    // Gives no estimate without progress, without a maximum or without a start time.
    if (position <= 0 || maximum <= 0 || start == 0)
        return std::nullopt;
    TEstimate estimate;
    // Position 1 of 8 is 12.5 percent and shows as 12.
    estimate.Percent = static_cast<int>(std::nearbyint(double(position) / maximum * 100)); // halves to even
    // Elapsed time per finished step times the steps left: 2 of 5 done after 10 minutes leaves 3 ×
    // 5 = 15 minutes; a finished job leaves nothing.
    estimate.Remaining = position < maximum ? (now - start) / position * (maximum - position) : 0;
    return estimate;
}

QString ProgressInfoText(int position, int maximum, TDateTime start, TDateTime now)
{
    const std::optional<TEstimate> estimate
        = maximum > 1 ? EstimateRemainingTime(position, maximum, start, now) : std::nullopt;
    if (!estimate)
        return Format(
            QString::fromUtf8(kInfoFormat), { 0, 0, 0, QStringLiteral("00:00:00"), QStringLiteral("00:00:00") });
    return Format(QString::fromUtf8(kInfoFormat),
        { position, maximum, estimate->Percent, longTime(now - start), longTime(estimate->Remaining) });
}

QString WrapCaption(const QString &text, int width, const QFontMetrics &metrics)
{
    // The width of one "X" is kept free as a margin.
    const int usable = width - metrics.horizontalAdvance(QLatin1Char('X'));
    QStringList lines;
    QString line;
    qsizetype lastBlank = -1; // position in `line`
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            lastBlank = -1;
            // A whole run of CR, LF and spaces after a break is consumed, so blank lines collapse
            // and the next line has no leading blanks.
            while (i < text.size()
                && (text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n')
                    || text.at(i) == QLatin1Char(' ')))
                ++i;
            continue;
        }
        if (c == QLatin1Char(' '))
            lastBlank = line.size();
        line += c;
        ++i;
        // Width is checked only after a non-blank character: "abc def" reaching the limit at "f"
        // is cut into "abc" and "def".
        if (c != QLatin1Char(' ') && metrics.horizontalAdvance(line) >= usable) {
            // A blank at position 0 does not count as a break point, since breaking there would
            // leave an empty line.
            if (lastBlank > 0) {
                // End before the last run of blanks; the next line starts after them.
                qsizetype end = lastBlank;
                while (end > 0 && line.at(end - 1) == QLatin1Char(' '))
                    --end;
                qsizetype next = lastBlank;
                while (next < line.size() && line.at(next) == QLatin1Char(' '))
                    ++next;
                lines << line.left(end);
                line = line.mid(next);
            } else if (line.size() > 1) {
                lines << line.left(line.size() - 1);
                line = line.right(1);
            }
            lastBlank = -1;
        }
    }
    // The last line is always added, so empty text gives an empty caption.
    lines << line;
    return lines.join(QStringLiteral("\r\n"));
}

Tfrm_ProcessAction::Tfrm_ProcessAction(QWidget *owner, bool showLocalProgress, bool jobMode, bool cancelable)
    : QDialog(owner)
    , FAssMode(jobMode)
    , FLocalTaskProgress(showLocalProgress)
    , FCancelable(cancelable)
{
    setWindowTitle(QStringLiteral("Выполняется задание ..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setMinimumWidth(440);
    auto *layout = new QVBoxLayout(this);

    lbl_all = new QLabel(QStringLiteral("Общее выполнение"), this);
    lbl_all->setWordWrap(false); // WrapCaption breaks it, as the window's width allows
    layout->addWidget(lbl_all);

    pnlExtendedProgressInfo = new QWidget(this);
    auto *extLayout = new QVBoxLayout(pnlExtendedProgressInfo);
    extLayout->setContentsMargins(0, 0, 0, 0);
    lblExtProgInfo = new QLabel(pnlExtendedProgressInfo);
    extLayout->addWidget(lblExtProgInfo);
    layout->addWidget(pnlExtendedProgressInfo);

    bar_All = new QProgressBar(this);
    bar_All->setMinimum(0);
    // The maximum stays 1 until DoJobModal or a status from the job sets it.
    bar_All->setMaximum(1);
    bar_All->setValue(0);
    layout->addWidget(bar_All);

    panelLocal = new QWidget(this);
    auto *localLayout = new QVBoxLayout(panelLocal);
    localLayout->setContentsMargins(0, 0, 0, 0);
    lbl_local = new QLabel(QStringLiteral("Подзадача"), panelLocal);
    bar_Local = new QProgressBar(panelLocal);
    bar_Local->setMinimum(0);
    bar_Local->setMaximum(1);
    bar_Local->setValue(0);
    localLayout->addWidget(lbl_local);
    localLayout->addWidget(bar_Local);
    layout->addWidget(panelLocal);

    panelCancelable = new QWidget(this);
    auto *buttons = new QHBoxLayout(panelCancelable);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    btn_Background = new QPushButton(QStringLiteral("Скрыть"), panelCancelable);
    btn_Cancel = new QPushButton(QStringLiteral("Отмена"), panelCancelable);
    buttons->addWidget(btn_Background);
    buttons->addWidget(btn_Cancel);
    layout->addWidget(panelCancelable);
    // Hiding closes with mrOk like the Ok button, and the job itself is left running.
    connect(btn_Background, &QPushButton::clicked, this, [this] { done(mrOk); });
    // Cancel shares reject with Esc and the close box.
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_ProcessAction::reject);

    pnlOkButton = new QWidget(this);
    auto *okLayout = new QHBoxLayout(pnlOkButton);
    okLayout->setContentsMargins(0, 0, 0, 0);
    okLayout->addWidget(new QLabel(QStringLiteral("Обработка завершена"), pnlOkButton));
    okLayout->addStretch();
    auto *btnOk = new QPushButton(QStringLiteral("Ok"), pnlOkButton);
    okLayout->addWidget(btnOk);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    pnlOkButton->hide();
    layout->addWidget(pnlOkButton);

    tmr.setInterval(500);
    connect(&tmr, &QTimer::timeout, this, &Tfrm_ProcessAction::OnTimer);
    // Arranged here for the first size, and again in showEvent because DoJobModal may change
    // FLocalTaskProgress after construction.
    ArrangePanels();
}

Tfrm_ProcessAction::~Tfrm_ProcessAction()
{
    Unsubscribe();
}

void Tfrm_ProcessAction::ArrangePanels()
{
    panelLocal->setVisible(FLocalTaskProgress);
    pnlExtendedProgressInfo->setVisible(FShowExtendedProgressInfo);
    btn_Cancel->setVisible(FCancelable);
    // Once Cancel has been disabled, arranging again never enables it.
    btn_Cancel->setEnabled(FCancelable && btn_Cancel->isEnabled());
    btn_Background->setVisible(FAssMode);
    layout()->activate(); // the captions may have grown: size the window to them now
    adjustSize();
}

void Tfrm_ProcessAction::showEvent(QShowEvent *event)
{
    ArrangePanels();
    QDialog::showEvent(event);
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    if (FProc) {
        // Runs once the window is up, so the procedure's progress shows.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // An exception must not cross Qt's event loop: it is kept and raised again by
                // DoJobModal once the window has closed.
                try {
                    // The procedure's return value becomes the result of exec in DoJobModal.
                    done(FProc(*this, FProcParams));
                } catch (...) {
                    FProcError = std::current_exception();
                    done(mrCancel);
                }
            },
            Qt::QueuedConnection);
    }
}

void Tfrm_ProcessAction::Follow(qint32 jobID)
{
    FJobID = jobID;
    // Any earlier subscription is dropped first, so following again leaves one handler only.
    Unsubscribe();
    HandleEvent = TheJobManager().AddEvent([this](TJobEventCode code, TJobInfo *job) { OnJobEvent(code, job); });
    FJob = TheJobManager().GetJobByJobID(jobID);
    // FJob is null while the manager does not know the job; UpdateProgressInfo then does nothing.
    UpdateProgressInfo();
}

void Tfrm_ProcessAction::Unsubscribe()
{
    if (HandleEvent)
        TheJobManager().DeleteEvent(*HandleEvent);
    HandleEvent.reset();
}

bool Tfrm_ProcessAction::ShowJobProgress(qint32 jobID)
{
    Follow(jobID);
    // Only mrOk counts: an ended or failed job, the Ok button or the hide button; a cancel or a
    // destroyed manager gives false.
    return exec() == mrOk;
}

TXMLElement Tfrm_ProcessAction::StartXMLJob(const QString &task, QString &warnings, QString &hints)
{
    CheckServerConnection();
    const qint32 job = GetServIntf()->StartTransactJob(task);
    // The result may come after this window is gone; it then goes nowhere.
    QPointer<Tfrm_ProcessAction> self(this);
    TheJobManager().AddJob(job, TJobFinishedEvent([self](const QString &result, std::unique_ptr<Exception> &error) {
        // On an error nothing is stored, and the result fields keep their previous values.
        if (!self || error)
            return;
        const TXMLDocument document(LoadFromXML(result, true));
        const TWarningsAndHints messages = SplitWarningsAndHints(document);
        self->FResult = document.DocumentElement();
        self->FWarnings = messages.Warnings;
        self->FHints = messages.Hints;
    }));
    if (!ShowJobProgress(job))
        throw EAbort();
    // Lets queued events run before the stored result is read.
    QCoreApplication::processEvents();
    warnings = FWarnings;
    hints = FHints;
    return FResult;
}

int Tfrm_ProcessAction::DoJobModal(TProcFunc proc, const QVariantList &params, bool showLocalProgress, int amount)
{
    // Kept for showEvent, which starts the procedure once the window is up.
    FProc = std::move(proc);
    FProcParams = params;
    FLocalTaskProgress = showLocalProgress;
    bar_All->setMaximum(amount);
    // Cleared so an error from an earlier run is not raised again.
    FProcError = nullptr;
    const int result = exec();
    // Cleared so that showing this window again does not rerun the procedure.
    FProc = nullptr;
    FProcParams.clear();
    if (FProcError)
        std::rethrow_exception(std::exchange(FProcError, nullptr));
    return result;
}

void Tfrm_ProcessAction::incAll(int d)
{
    // Clamped at the maximum; processing events repaints the bar and handles input during a long
    // procedure.
    bar_All->setValue(qMin(bar_All->value() + d, bar_All->maximum()));
    QCoreApplication::processEvents();
}

void Tfrm_ProcessAction::incLocal(int d)
{
    bar_Local->setValue(qMin(bar_Local->value() + d, bar_Local->maximum()));
    QCoreApplication::processEvents();
}

void Tfrm_ProcessAction::OnJobEvent(TJobEventCode code, TJobInfo *job)
{
    switch (code) {
    case evJobsRefreshed: {
        // Looked up again on every refresh; when the manager no longer has the job, the window
        // keeps its last state.
        FJob = TheJobManager().GetJobByJobID(FJobID);
        if (!FJob)
            return;
        const TTransactStatus &status = FJob->Status();
        lbl_all->setText(WrapCaption(status.AllCaption, lbl_all->width(), lbl_all->fontMetrics()));
        // A long step caption wraps like the overall one rather than being cut off.
        lbl_local->setText(WrapCaption(status.LocalCaption, lbl_all->width(), lbl_local->fontMetrics()));
        // A negative maximum becomes 0, and positions are held inside the bar's range.
        bar_All->setMaximum(qMax(status.AllMax, 0));
        bar_All->setValue(qBound(0, status.AllPosition, bar_All->maximum()));
        bar_Local->setMaximum(qMax(status.LocalMax, 0));
        bar_Local->setValue(qBound(0, status.LocalPosition, bar_Local->maximum()));
        UpdateProgressInfo();
        ArrangePanels();
        break;
    }
    case evJobFinished:
        if (!job || job->JobID() != FJobID)
            return;
        Unsubscribe();
        FJob = job;
        // A failed job, or a result carrying "<errStr>", closes the window at once with mrOk, so
        // ShowJobProgress returns true for it as well.
        if (job->IsError() || job->Results().contains(QLatin1String("<errStr>"))) {
            FJob = nullptr;
            done(mrOk);
            return;
        }
        lbl_all->setText(QStringLiteral("Задание завершено"));
        bar_All->setValue(bar_All->maximum());
        UpdateProgressInfo();
        // Cleared only after UpdateProgressInfo, which needs the job's creation time.
        FJob = nullptr;
        panelCancelable->hide();
        // The window stays open until the user presses Ok.
        pnlOkButton->show();
        adjustSize();
        break;
    case evDestroyed:
        Unsubscribe();
        FJob = nullptr;
        // The job manager is gone, so the window closes as cancelled.
        done(mrCancel);
        break;
    case evJobAdded:
        break;
    }
}

void Tfrm_ProcessAction::UpdateProgressInfo()
{
    // Extended information is shown only when enabled and while a job is known.
    if (!FShowExtendedProgressInfo || !FJob)
        return;
    lblExtProgInfo->setText(ProgressInfoText(bar_All->value(), bar_All->maximum(), FJob->CreateTime(), Clock().Now()));
}

QString Tfrm_ProcessAction::ExtendedProgressInfo() const
{
    return lblExtProgInfo->text();
}

QString Tfrm_ProcessAction::OverallCaption() const
{
    return lbl_all->text();
}

bool Tfrm_ProcessAction::CancelEnabled() const
{
    return btn_Cancel->isEnabled();
}

bool Tfrm_ProcessAction::CancelVisible() const
{
    return !btn_Cancel->isHidden();
}

bool Tfrm_ProcessAction::OkPanelVisible() const
{
    return !pnlOkButton->isHidden();
}

void Tfrm_ProcessAction::reject()
{
    // In procedure mode, Esc, the close box and Cancel close the window at once with mrCancel.
    if (!FAssMode) {
        done(mrCancel);
        return;
    }
    // Esc is ignored while Cancel cannot be used, except once a cancel is under way, when another
    // request gets through and asks the manager again.
    if (!(btn_Cancel->isEnabled() && FCancelable) && !Cancelling)
        return; // keep the window: the job cannot be cancelled from here
    Cancelling = true;
    try {
        // A successful request leaves the window waiting; a false answer means the job had already
        // ended.
        if (TheJobManager().CancelJob(FJobID)) {
            btn_Cancel->setEnabled(false);
            return; // the window closes when the job ends
        }
        ShowMessage(QStringLiteral("Не удалось отменить задание, так как оно уже завершилось."), MB_ICONINFORMATION);
        done(mrOk);
    } catch (const std::exception &e) {
        ShowMessage(ExceptionMessage(e), MB_ICONERROR);
        done(mrCancel);
    }
}

void Tfrm_ProcessAction::OnTimer()
{
    // Stopped first so it cannot fire again while this runs; it restarts only while the bar is
    // short of its maximum.
    tmr.stop();
    // In procedure mode the timer does nothing.
    if (!FAssMode)
        return;
    try {
        if (bar_All->value() < bar_All->maximum()) {
            tmr.start();
            return;
        }
        QElapsedTimer wait;
        wait.start();
        // Processes events for about 50 ms, in slices of at most 10 ms, before closing with mrOk.
        while (wait.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        done(mrOk);
    } catch (const std::exception &e) {
        ShowMessage(ExceptionMessage(e), MB_ICONERROR);
        done(mrAbort);
    }
}

} // namespace Zelkan
