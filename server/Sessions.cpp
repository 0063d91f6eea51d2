/*
 * Keeps open sessions keyed by random positive ids, each access under the mutex. Open, Touch and
 * HasOpenSession first purge sessions idle beyond the limit, so expiry happens lazily on those
 * calls rather than on a timer.
 */
#include "Sessions.h"

#include <random>

TSessionTable::TSessionTable(std::chrono::seconds idleLimit)
    : m_idleLimit(idleLimit)
{
}

qint32 TSessionTable::Open(const QString &login, qint64 budgetId, const QString &workDate)
{
    static std::random_device random; // the kernel's random source: ids cannot be guessed
    std::uniform_int_distribution<qint32> ids(1, std::numeric_limits<qint32>::max());
    std::lock_guard lock(m_mutex);
    dropExpired();
    qint32 id = 0;
    // Draws again on a collision; the range 1 to INT32_MAX never yields zero or a negative id.
    do
        id = ids(random);
    while (m_sessions.contains(id));
    m_sessions.insert(id, { login, budgetId, workDate, TClock::now() });
    return id;
}

std::optional<TSessionTable::TSession> TSessionTable::Touch(qint32 id)
{
    std::lock_guard lock(m_mutex);
    // Purging first means that a session idle too long is removed here and reported as absent,
    // instead of being revived.
    dropExpired();
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end())
        return std::nullopt;
    found->LastSeen = TClock::now();
    return *found;
}

void TSessionTable::Close(qint32 id)
{
    std::lock_guard lock(m_mutex);
    m_sessions.remove(id);
}

bool TSessionTable::HasOpenSession(const QString &login)
{
    // This check runs before locking; login matches here are case-insensitive throughout.
    if (login.compare(QStringLiteral("nobody"), Qt::CaseInsensitive) == 0)
        return false;
    std::lock_guard lock(m_mutex);
    dropExpired();
    for (const TSession &session : std::as_const(m_sessions)) {
        if (session.Login.compare(login, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TSessionTable::CloseAllOf(const QString &login)
{
    std::lock_guard lock(m_mutex);
    m_sessions.removeIf(
        [&](const auto &entry) { return entry.value().Login.compare(login, Qt::CaseInsensitive) == 0; });
}

// Callers must already hold m_mutex; a session goes only when its idle time strictly exceeds the
// limit.
void TSessionTable::dropExpired()
{
    const TClock::time_point now = TClock::now();
    m_sessions.removeIf([&](const auto &entry) { return now - entry.value().LastSeen > m_idleLimit; });
}
