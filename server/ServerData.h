#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;

/// The server's data: an in-memory SQLite database built at start from the data folder's
/// "schema.sql" and then its other "*.sql" files in name order. Safe for several threads.
class TServerData
{
public:
    /// Raises std::runtime_error naming the file that cannot be loaded.
    explicit TServerData(const QString &dataDir);
    ~TServerData();
    TServerData(const TServerData &) = delete;
    TServerData &operator=(const TServerData &) = delete;

    struct TUser
    {
        QString Login;
        QString Digest;
        QString FullName;
        bool RefuseSecondSession = false;
        bool MustChangePassword = false;
    };
    std::optional<TUser> User(const QString &login) const;

    QList<int> FinYears() const;

    struct TBudget
    {
        qint64 Id = 0;
        std::optional<qint64> ParentId;
        QString Caption;
        QString CurDate;
    };
    QList<TBudget> Budgets(int year) const;

    QString Setting(const QString &name, const QString &fallback = QString()) const;

    struct TJobAction
    {
        QString Caption;
        int Steps = 1;
        double Seconds = 0;
        QString Result;
    };
    std::optional<TJobAction> JobAction(const QString &tag, const QString &action) const;

    QString DataDir() const { return m_dataDir; }

private:
    class Query;
    void execFile(const QString &fileName);

    QString m_dataDir;
    sqlite3 *m_db = nullptr;
    mutable std::mutex m_mutex;
};
