#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

    /// A data-set provider read: the fields asked for (all when none), rows filtered by
    /// equal parameters, after the given ID (the one index field), changed after
    /// `dataVersion`, at most `maxRows` (all when not positive), in ID order.
    struct TFetchArgs
    {
        QString Provider;
        QStringList ParamNames, ParamValues, Fields, IndexFieldNames, IndexFieldValues;
        qint32 MaxRows = -1;
        qint64 DataVersion = 0;
    };
    struct TFetchAnswer
    {
        QStringList Header;
        bool Finished = true;
        qint64 DataVersion = 0;
        QStringList DeletedRecords;
        QList<QStringList> Rows; ///< row by row, each with the header's fields
    };
    /// Raises std::invalid_argument with a Russian message for a request it refuses.
    TFetchAnswer Fetch(const TFetchArgs &args) const;

    struct TFieldInfo
    {
        QString Name;
        qint32 Type = 0; ///< 1 integer, 2 text, 3 bytes
        bool Required = false;
    };
    /// The provider's fields; raises std::invalid_argument for an unknown provider.
    QList<TFieldInfo> Fields(const QString &provider) const;

    QString DataDir() const { return m_dataDir; }

private:
    class Query;
    void execFile(const QString &fileName);

    QString m_dataDir;
    sqlite3 *m_db = nullptr;
    mutable std::mutex m_mutex;
};
