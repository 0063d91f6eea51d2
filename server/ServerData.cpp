#include "ServerData.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

class TServerData::Query
{
public:
    Query(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("bad query: ") + sqlite3_errmsg(db));
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    bool next() { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const { return sqlite3_column_double(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

TServerData::TServerData(const QString &dataDir)
    : m_dataDir(dataDir)
{
    sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    const QDir dir(dataDir);
    if (!dir.exists(QStringLiteral("schema.sql")))
        throw std::runtime_error("no schema.sql in the data folder " + dataDir.toStdString());
    execFile(dir.filePath(QStringLiteral("schema.sql")));
    for (const QString &name : dir.entryList({ QStringLiteral("*.sql") }, QDir::Files, QDir::Name)) {
        if (name != QLatin1String("schema.sql"))
            execFile(dir.filePath(name));
    }
}

TServerData::~TServerData()
{
    sqlite3_close(m_db);
}

void TServerData::execFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + fileName.toStdString());
    char *error = nullptr;
    if (sqlite3_exec(m_db, file.readAll().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = "cannot load " + fileName.toStdString() + ": " + (error ? error : "");
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

std::optional<TServerData::TUser> TServerData::User(const QString &login) const
{
    std::lock_guard lock(m_mutex);
    Query q(m_db, "SELECT login, digest, full_name, session_policy, must_change_password FROM users WHERE login = ?");
    if (!q.bind(1, login).next())
        return std::nullopt;
    return TUser { q.text(0), q.text(1), q.text(2), q.text(3) == QLatin1String("refuse"), q.integer(4) != 0 };
}

QList<int> TServerData::FinYears() const
{
    std::lock_guard lock(m_mutex);
    Query q(m_db, "SELECT year FROM finyears ORDER BY year");
    QList<int> years;
    while (q.next())
        years.append(static_cast<int>(q.integer(0)));
    return years;
}

QList<TServerData::TBudget> TServerData::Budgets(int year) const
{
    std::lock_guard lock(m_mutex);
    Query q(m_db, "SELECT id, parent_id, caption, curdate FROM budgets WHERE year = ? ORDER BY id");
    q.bind(1, qint64(year));
    QList<TBudget> budgets;
    while (q.next()) {
        TBudget budget { q.integer(0), std::nullopt, q.text(2), q.text(3) };
        if (!q.isNull(1))
            budget.ParentId = q.integer(1);
        budgets.append(budget);
    }
    return budgets;
}

QString TServerData::Setting(const QString &name, const QString &fallback) const
{
    std::lock_guard lock(m_mutex);
    Query q(m_db, "SELECT value FROM settings WHERE name = ?");
    return q.bind(1, name).next() ? q.text(0) : fallback;
}

std::optional<TServerData::TJobAction> TServerData::JobAction(const QString &tag, const QString &action) const
{
    std::lock_guard lock(m_mutex);
    Query q(m_db, "SELECT caption, steps, seconds, result FROM job_actions WHERE tag = ? AND action = ?");
    if (!q.bind(1, tag).bind(2, action).next())
        return std::nullopt;
    return TJobAction { q.text(0), static_cast<int>(q.integer(1)), q.real(2), q.text(3) };
}
