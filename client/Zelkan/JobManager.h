#pragma once

#include "DateTime.h"
#include "ExecXMLResult.h"
#include "JobResultHandler.h"
#include "ServIntf.h"
#include "ZelkanExport.h"

#include <QList>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace Zelkan {

enum TJobEventCode {
    evJobsRefreshed = 0,
    evJobFinished = 1,
    evJobAdded = 2,
    evDestroyed = 3,
};

class TJobInfo;

/// A subscriber's callback: the event and the job it concerns (null for the events of
/// the whole manager).
using TJobManagerEvent = std::function<void(TJobEventCode code, TJobInfo *job)>;

/// One server job being followed: its last status, its result once fetched, and the
/// callback that receives the result.
class ZELKAN_EXPORT TJobInfo
{
public:
    TJobInfo(qint32 jobID, TJobFinishedEvent callback);
    TJobInfo(qint32 jobID, TJobFinishedEventEx callback);

    qint32 JobID() const { return FJobID; }
    const TTransactStatus &Status() const { return FJobStatus; }
    QString Results() const { return FJobResults; }
    bool Lost() const { return FJobLost; }
    TDateTime CreateTime() const { return FCreateTime; }

    /// Lost, or all the work done.
    bool Finished() const { return FJobLost || FJobStatus.AllPosition >= FJobStatus.AllMax; }
    /// The result is a server error.
    bool IsError() const { return FJobResults.startsWith(QLatin1String("error")); }
    /// "Задание #<number>. <whole caption>:<step caption>"
    QString Caption() const;

    /// Queries the status when its time has come; fetches the result once finished. A
    /// failing query or fetch marks the job lost instead of raising.
    void RefreshStatus();
    void FetchResult();
    /// Hands the result, or the error, to the callback; an error the callback leaves is
    /// raised.
    void Finish();

private:
    qint32 FJobID;
    TTransactStatus FJobStatus;
    QString FJobResults;
    bool FJobLost = false;
    TJobFinishedEvent FOnJobFinished;
    TJobFinishedEventEx FOnJobFinishedEx;
    int FRefreshCount = 0;
    TDateTime FLastRefreshTime;
    TDateTime FCreateTime;
};

/// Follows every server job of the process from one 1000 ms timer: polls the status on a
/// growing schedule, keeps the session alive while jobs are open, fetches and delivers
/// results in list order. Subscribers hear of added, refreshed and finished jobs.
class ZELKAN_EXPORT TJobManager : public QObject
{
public:
    TJobManager();
    ~TJobManager() override;

    void AddJob(qint32 jobID, TJobFinishedEvent callback);
    void AddJob(qint32 jobID, TJobFinishedEventEx callback);

    /// Subscribes; the handle removes the subscription with `DeleteEvent`.
    int AddEvent(TJobManagerEvent handler);
    void DeleteEvent(int handle);
    /// Calls every subscriber in order; one that unsubscribes itself meanwhile does not
    /// make the next one miss the event.
    void PostEvent(TJobEventCode code, TJobInfo *job);

    void RefreshList();
    /// Asks the server to cancel; the job ends through the normal polling.
    bool CancelJob(qint32 jobID);
    /// Drops every job without callbacks or events.
    void ClearJobs();

    TJobInfo *GetJobByJobID(qint32 jobID) const;
    int JobCount() const { return static_cast<int>(FJobs.size()); }
    TJobInfo *Job(int index) const { return FJobs.at(index).get(); }

    /// One tick of the timer; public so tests can drive it with a moved clock.
    void Tick();

private:
    void add(std::unique_ptr<TJobInfo> job);
    void sendHeartBeat();

    QTimer FTimer;
    QList<std::shared_ptr<TJobInfo>> FJobs;
    struct TSubscription
    {
        int Handle;
        TJobManagerEvent Handler;
    };
    QList<TSubscription> FEvents;
    int FNextHandle = 1;
    qint64 FLastHeartBeatTime = 0; ///< milliseconds of the day
    bool FBusy = false;
};

/// The process's job manager; created on first use, destroyed with `FreeJobManager`.
ZELKAN_EXPORT TJobManager &TheJobManager();
ZELKAN_EXPORT void FreeJobManager();

} // namespace Zelkan
