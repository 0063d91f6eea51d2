#pragma once

#include "ServIntf.h"
#include "ServerData.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

/// Asynchronous jobs of the demo: each runs for its configured time in steps, reporting
/// both progress bars, and can be cancelled. Safe for several threads.
class TJobTable
{
public:
    using TClock = std::chrono::steady_clock;

    using TStatus = Zelkan::TTransactStatus;

    qint32 Start(qint32 sessionId, const TServerData::TJobAction &action);
    /// Nothing for an unknown job or one of another session.
    std::optional<TStatus> Status(qint32 sessionId, qint32 jobId);
    bool Cancel(qint32 sessionId, qint32 jobId);
    /// The answer of a finished job (it is forgotten then); an error text while it runs or
    /// when it is unknown.
    QString TakeResult(qint32 sessionId, qint32 jobId);

private:
    struct TJob
    {
        qint32 SessionId = 0;
        TServerData::TJobAction Action;
        TClock::time_point Started;
        bool Cancelled = false;
    };
    TStatus statusOf(const TJob &job) const;

    QHash<qint32, TJob> m_jobs;
    qint32 m_next = 1000;
    std::mutex m_mutex;
};
