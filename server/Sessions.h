#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

/// Open sessions: unguessable ids, idle expiry. Safe for several threads.
class TSessionTable
{
public:
    using TClock = std::chrono::steady_clock;

    struct TSession
    {
        QString Login;
        qint64 BudgetId = 0;
        QString WorkDate;
        TClock::time_point LastSeen;
    };

    explicit TSessionTable(std::chrono::seconds idleLimit);

    /// Opens a session and returns its id (positive, drawn from the system's random source).
    qint32 Open(const QString &login, qint64 budgetId, const QString &workDate);
    /// The session, kept alive; nothing when unknown or idle too long (then it is gone).
    std::optional<TSession> Touch(qint32 id);
    void Close(qint32 id);
    /// Whether the user has a live session; the anonymous user never counts.
    bool HasOpenSession(const QString &login);
    void CloseAllOf(const QString &login);

private:
    void dropExpired();

    std::chrono::seconds m_idleLimit;
    QHash<qint32, TSession> m_sessions;
    std::mutex m_mutex;
};
