/*
 * Tracks simulated background jobs per session. Start records the configured action and its start
 * time, and statusOf derives progress purely from elapsed time, so no work actually runs. Status,
 * Cancel and TakeResult each look the job up under the mutex and accept it only for the session
 * that started it.
 */
#include "ServerJobs.h"

#include "ServerErrors.h"

qint32 TJobTable::Start(qint32 sessionId, const TServerData::TJobAction &action)
{
    std::lock_guard lock(m_mutex);
    // Ids count up from 1001.
    const qint32 id = ++m_next;
    m_jobs.insert(id, { sessionId, action, TClock::now(), false });
    return id;
}

TJobTable::TStatus TJobTable::statusOf(const TJob &job) const
{
    const int steps = qMax(job.Action.Steps, 1);
    TStatus status;
    status.AllMax = steps;
    status.AllCaption = job.Action.Caption;
    if (job.Cancelled) {
        // Filling the overall bar makes TakeResult treat a cancelled job as finished.
        status.AllPosition = steps;
        status.LocalCaption = QStringLiteral("Отменено");
        return status;
    }
    const double elapsed = std::chrono::duration<double>(TClock::now() - job.Started).count();
    // For example, 4 steps over 10 s with 6.5 s elapsed give done 0.65, position 2.6, AllPosition
    // 2, LocalPosition 60 and a caption of step 3 of 4; Seconds of zero or less finish at once.
    const double done = job.Action.Seconds <= 0 ? 1.0 : qMin(elapsed / job.Action.Seconds, 1.0);
    const double position = done * steps;
    status.AllPosition = qMin(static_cast<qint32>(position), steps);
    status.LocalMax = 100;
    status.LocalPosition
        = status.AllPosition >= steps ? 100 : static_cast<qint32>((position - status.AllPosition) * 100);
    status.LocalCaption = QStringLiteral("Шаг %1 из %2").arg(qMin(status.AllPosition + 1, steps)).arg(steps);
    return status;
}

std::optional<TJobTable::TStatus> TJobTable::Status(qint32 sessionId, qint32 jobId)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_jobs.constFind(jobId);
    if (found == m_jobs.constEnd() || found->SessionId != sessionId)
        return std::nullopt;
    return statusOf(*found);
}

bool TJobTable::Cancel(qint32 sessionId, qint32 jobId)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_jobs.find(jobId);
    if (found == m_jobs.end() || found->SessionId != sessionId)
        return false;
    found->Cancelled = true;
    return true;
}

QString TJobTable::TakeResult(qint32 sessionId, qint32 jobId)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_jobs.find(jobId);
    if (found == m_jobs.end() || found->SessionId != sessionId)
        return ErrorAnswer(4, QStringLiteral("Задание %1 не найдено").arg(jobId));
    const TStatus status = statusOf(*found);
    if (status.AllPosition < status.AllMax)
        return ErrorAnswer(5, QStringLiteral("Задание %1 ещё выполняется").arg(jobId));
    // The entry is erased whether it yielded its result or error 6, so a second call gets error 4.
    const QString result
        = found->Cancelled ? ErrorAnswer(6, QStringLiteral("Задание отменено пользователем")) : found->Action.Result;
    m_jobs.erase(found);
    return result;
}
