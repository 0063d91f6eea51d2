/*
 * Follows server jobs. Each TJobInfo polls its status on a lengthening schedule, then fetches its
 * result once finished. TJobManager's one-second timer calls Tick, which sends a heartbeat,
 * refreshes unfinished jobs and then takes finished jobs off the list one at a time. For each, it
 * posts evJobFinished and calls Finish. The single manager is created lazily by TheJobManager and
 * dropped by FreeJobManager.
 */
#include "JobManager.h"

#include "Clock.h"
#include "CompressionUtils.h"
#include "Format.h"
#include "Msg_Dlg.h"
#include "Utils.h"

#include <array>
#include <cmath>

namespace Zelkan {

namespace {

// Minimum milliseconds between two status queries of a job, by how many it has had.
constexpr std::array<qint64, 5> kRefreshSchedule = { 2000, 4000, 8000, 16000, 30000 };
// Compared against milliseconds of the day, not against an absolute time.
constexpr qint64 kHeartBeatInterval = 60000;
constexpr int kTickMs = 1000;

// Keeps the fraction of a day and scales it to milliseconds: 0.5 gives 43200000, which is noon.
qint64 timeOfDayMs(TDateTime value)
{
    return std::llround(std::fabs(value - std::trunc(value)) * 86400000.0);
}

} // namespace

// The last refresh time starts at creation, so the first query comes kRefreshSchedule[0] ms after
// the job is added.
TJobInfo::TJobInfo(qint32 jobID, TJobFinishedEvent callback)
    : FJobID(jobID)
    , FJobStatus { 1, 0, QStringLiteral("Обработка задания"), 0, 0, QString() }
    , FOnJobFinished(std::move(callback))
    , FLastRefreshTime(Clock().Now())
    , FCreateTime(FLastRefreshTime)
{
}

// The text callback stays empty, which makes Finish take the FOnJobFinishedEx branch.
TJobInfo::TJobInfo(qint32 jobID, TJobFinishedEventEx callback)
    : TJobInfo(jobID, TJobFinishedEvent())
{
    FOnJobFinishedEx = std::move(callback);
}

QString TJobInfo::Caption() const
{
    return QStringLiteral("Задание #%1. %2:%3").arg(FJobID).arg(FJobStatus.AllCaption, FJobStatus.LocalCaption);
}

void TJobInfo::RefreshStatus()
{
    const TDateTime now = Clock().Now();
    // After n queries, the next one waits kRefreshSchedule[min(n, 4)] ms: 2000 ms, then 4000,
    // 8000, 16000, and 30000 from the fifth on. Lost jobs are never queried.
    if (!FJobLost && MilliSecondsBetween(FLastRefreshTime, now) >= kRefreshSchedule[FRefreshCount]) {
        try {
            CheckServerConnection();
            FJobStatus = GetServIntf()->GetTransactStatus(FJobID);
            // The time is taken after the answer arrives, so a slow server does not shorten the
            // next wait.
            FLastRefreshTime = Clock().Now();
            FRefreshCount = qMin(FRefreshCount + 1, int(kRefreshSchedule.size()) - 1);
        } catch (const std::exception &) {
            FJobLost = true;
        }
    }
    // A job that finished on this call fetches its result here. If the job is lost, FetchResult
    // returns at once.
    if (Finished())
        FetchResult();
}

void TJobInfo::FetchResult()
{
    if (FJobLost)
        return;
    try {
        FJobResults
            = SupportsServIntfEx() ? BytesToText(GetServIntfEx().FetchResultEx(FJobID)) : Zelkan::FetchResult(FJobID);
    } catch (const std::exception &) {
        FJobLost = true;
    }
}

void TJobInfo::Finish()
{
    std::unique_ptr<Exception> error;
    // Losing the job takes precedence over an error result. For an error result, the text after
    // "error" plus one more character is parsed.
    if (FJobLost)
        error = std::make_unique<ENError>(ENError::Create(
            QStringLiteral("Результат выполнения задания неизвестен, по причине потери соединения с сервером."), -1));
    else if (IsError())
        error = std::make_unique<ENError>(ENError::CreateFromServerResult(FJobResults.mid(6)));
    // When both callbacks could be set, the text callback wins. Either may reset `error` to keep
    // it from being raised below.
    if (FOnJobFinished)
        FOnJobFinished(FJobResults, error);
    else if (FOnJobFinishedEx)
        DeliverResult(FJobResults, error, true, FOnJobFinishedEx);
    if (error)
        error->Raise();
}

TJobManager::TJobManager()
{
    FTimer.setInterval(kTickMs);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        try {
            Tick();
        } catch (const std::exception &e) {
            // The tick has no caller to hand the error to: the program's top level shows it.
            // Nothing may leave a Qt slot, so a log that cannot be written is passed over.
            try {
                LogRecord(e);
            } catch (const std::exception &) {
            }
            TMsgDlg::ShowException(e);
        }
    });
    FTimer.start();
}

TJobManager::~TJobManager()
{
    // Subscribers hear evDestroyed before they are dropped. The remaining jobs are then discarded
    // without their callbacks.
    PostEvent(evDestroyed, nullptr);
    FEvents.clear();
    ClearJobs();
    FTimer.stop();
}

void TJobManager::add(std::unique_ptr<TJobInfo> job)
{
    // Shared ownership lets RefreshList's copy and Tick's taken job keep a job alive while
    // callbacks run.
    FJobs.append(std::shared_ptr<TJobInfo>(std::move(job)));
    PostEvent(evJobAdded, FJobs.last().get());
}

void TJobManager::AddJob(qint32 jobID, TJobFinishedEvent callback)
{
    add(std::make_unique<TJobInfo>(jobID, std::move(callback)));
}

void TJobManager::AddJob(qint32 jobID, TJobFinishedEventEx callback)
{
    add(std::make_unique<TJobInfo>(jobID, std::move(callback)));
}

int TJobManager::AddEvent(TJobManagerEvent handler)
{
    // Handles start at 1 and only increase, so a handle is never reused.
    FEvents.append({ FNextHandle, std::move(handler) });
    return FNextHandle++;
}

void TJobManager::DeleteEvent(int handle)
{
    FEvents.removeIf([handle](const TSubscription &s) { return s.Handle == handle; });
}

void TJobManager::PostEvent(TJobEventCode code, TJobInfo *job)
{
    qsizetype index = 0;
    // The index moves on only when the list kept its size. When a handler removes itself, the next
    // subscriber shifts into the same index and is not skipped.
    while (index < FEvents.size()) {
        const qsizetype count = FEvents.size();
        const TJobManagerEvent handler = FEvents.at(index).Handler; // a copy: it may unsubscribe
        handler(code, job);
        if (FEvents.size() == count)
            ++index;
    }
}

void TJobManager::RefreshList()
{
    // A copy of the list, so that callbacks which add or remove jobs do not disturb the loop.
    const QList<std::shared_ptr<TJobInfo>> jobs = FJobs;
    for (const std::shared_ptr<TJobInfo> &job : jobs) {
        if (!job->Finished())
            job->RefreshStatus();
    }
    PostEvent(evJobsRefreshed, nullptr);
}

bool TJobManager::CancelJob(qint32 jobID)
{
    CheckServerConnection();
    return GetServIntf()->CancelTransactJob(jobID);
}

void TJobManager::ClearJobs()
{
    FJobs.clear();
}

TJobInfo *TJobManager::GetJobByJobID(qint32 jobID) const
{
    for (const std::shared_ptr<TJobInfo> &job : FJobs) {
        if (job->JobID() == jobID)
            return job.get();
    }
    return nullptr;
}

void TJobManager::sendHeartBeat()
{
    const qint64 now = timeOfDayMs(Clock().Now());
    // llabs covers midnight. With the last beat at 86390000 and now 20000, the gap is 86370000, so
    // a beat is sent. No beat is sent while there are no jobs.
    if (FJobs.isEmpty() || std::llabs(now - FLastHeartBeatTime) <= kHeartBeatInterval)
        return;
    ExecXML(QStringLiteral("<HEART_BEAT action=\"touch\"/>"));
    FLastHeartBeatTime = now;
}

void TJobManager::Tick()
{
    sendHeartBeat();
    // If the timer fires again while a refresh is running, the nested tick skips refreshing but
    // still delivers finished jobs.
    if (!FBusy) {
        FBusy = true;
        try {
            RefreshList();
        } catch (...) {
            FBusy = false;
            throw;
        }
        FBusy = false;
    }
    // The scan restarts from 0 after each delivery, because events and callbacks may add or remove
    // jobs. The job leaves the list before its event, so a nested tick cannot deliver it twice.
    for (qsizetype i = 0; i < FJobs.size();) {
        if (!FJobs.at(i)->Finished()) {
            ++i;
            continue;
        }
        const std::shared_ptr<TJobInfo> job = FJobs.takeAt(i);
        PostEvent(evJobFinished, job.get());
        job->Finish(); // the job goes when `job` does, also when Finish raises
        i = 0;
    }
}

namespace {

std::unique_ptr<TJobManager> &manager()
{
    static std::unique_ptr<TJobManager> instance;
    return instance;
}

} // namespace

TJobManager &TheJobManager()
{
    // A call after FreeJobManager creates a fresh manager.
    if (!manager())
        manager() = std::make_unique<TJobManager>();
    return *manager();
}

void FreeJobManager()
{
    manager().reset();
}

} // namespace Zelkan
