/*
 * Holds the server's tables in an in-memory SQLite database, filled at construction by running
 * schema.sql and then the folder's other .sql files in name order. Each public read holds m_mutex
 * while its statement runs. Statements go through Query, which prepares, binds, steps and
 * finalises one statement. Fetch and Fields put into SQL text only table names from a fixed
 * provider list and column names from the table's own schema, and every value is bound as a
 * parameter.
 */
#include "ServerData.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

class TServerData::Query
{
public:
    Query(sqlite3 *db, const char *sql)
    {
        // A failed prepare throws with SQLite's message.
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("bad query: ") + sqlite3_errmsg(db));
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    // Copying is deleted so that each statement is finalised exactly once.
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    Query &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is required because utf8 is destroyed
        // when bind returns.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    // Any result other than a row ends a loop, whether SQLITE_DONE or an error; step errors are
    // not reported separately.
    bool next() { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    QString text(int column) const
    {
        // For a NULL column sqlite3_column_text returns a null pointer, which gives an empty
        // string.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QByteArray blob(int column) const
    {
        return QByteArray(
            static_cast<const char *>(sqlite3_column_blob(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
    }
    double real(int column) const { return sqlite3_column_double(m_stmt, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

TServerData::TServerData(const QString &dataDir)
    : m_dataDir(dataDir)
{
    // FULLMUTEX makes SQLite serialise use of the connection itself, in addition to m_mutex.
    sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    const QDir dir(dataDir);
    if (!dir.exists(QStringLiteral("schema.sql")))
        throw std::runtime_error("no schema.sql in the data folder " + dataDir.toStdString());
    execFile(dir.filePath(QStringLiteral("schema.sql")));
    // schema.sql runs first so that later files can fill its tables, and it is skipped here so it
    // does not run twice. Any file that fails to load throws and ends construction.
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
    // sqlite3_exec runs the file's statements in turn and stops at the first error. The error text
    // is copied into message before sqlite3_free releases it.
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
    // A session_policy of "refuse" sets RefuseSecondSession; any other value lets a new login
    // replace an open session.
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
        // A NULL parent_id leaves ParentId empty.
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
    // Returns fallback when the settings table has no row of that name.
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

namespace {

// Only these names can become table names in SQL.
const QStringList kProviders = { QStringLiteral("MENUITEM"), QStringLiteral("CLIENTOBJECT"),
    QStringLiteral("PANELITEM"), QStringLiteral("KBK") };

[[noreturn]] void refuse(const QString &message)
{
    throw std::invalid_argument(message.toStdString());
}

} // namespace

QList<TServerData::TFieldInfo> TServerData::Fields(const QString &provider) const
{
    // Only the providers of the list reach SQL, and only by their own spelling.
    const qsizetype known = kProviders.indexOf(provider.toUpper());
    if (known < 0)
        refuse(QStringLiteral("Неизвестный источник данных: %1").arg(provider));
    // The table name comes from kProviders and not from the caller's text, so a known name in any
    // letter case, such as "menuitem", reads the MENUITEM table.
    const QByteArray sql
        = "SELECT name, type, \"notnull\" FROM pragma_table_info('" + kProviders[known].toLatin1() + "')";
    std::lock_guard lock(m_mutex);
    Query q(m_db, sql.constData());
    QList<TFieldInfo> fields;
    while (q.next()) {
        const QString name = q.text(0);
        // ROW_VERSION is left out of the field list; Fetch uses it only to filter rows and compute
        // the version.
        if (name == QLatin1String("ROW_VERSION"))
            continue;
        const QString type = q.text(1).toUpper();
        // INTEGER maps to 1, BLOB to 3 and every other declared type to 2. ID is always reported
        // as required, even without NOT NULL.
        fields.append({ name,
            type == QLatin1String("INTEGER")    ? 1
                : type == QLatin1String("BLOB") ? 3
                                                : 2,
            q.integer(2) != 0 || name == QLatin1String("ID") });
    }
    return fields;
}

TServerData::TFetchAnswer TServerData::Fetch(const TFetchArgs &args) const
{
    // Fields takes and releases m_mutex itself, so it must run before the lock below, because a
    // std::mutex cannot be locked twice by one thread.
    const QList<TFieldInfo> fields = Fields(args.Provider);
    const QString table = args.Provider.toUpper();
    // Returns the schema spelling of a field name, matched without regard to letter case, and
    // throws for a name the table lacks. This keeps client text out of the SQL except as bound
    // values.
    const auto canonical = [&](const QString &name) -> QString {
        for (const TFieldInfo &field : fields) {
            if (field.Name.compare(name, Qt::CaseInsensitive) == 0)
                return field.Name;
        }
        refuse(QStringLiteral("Источник данных %1 не содержит поля %2").arg(table, name));
    };
    if (args.ParamNames.size() != args.ParamValues.size()
        || args.IndexFieldNames.size() != args.IndexFieldValues.size())
        refuse(QStringLiteral("Число имён и значений параметров не совпадает"));

    QStringList wanted = args.Fields;
    if (wanted.isEmpty()) {
        for (const TFieldInfo &field : fields)
            wanted << field.Name;
    }
    TFetchAnswer answer;
    QList<bool> isBytes;
    for (const QString &name : std::as_const(wanted)) {
        answer.Header << canonical(name);
        const auto field = std::find_if(
            fields.begin(), fields.end(), [&](const TFieldInfo &f) { return f.Name == answer.Header.last(); });
        // The lookup always finds the field, since each header entry was taken from fields.
        isBytes << (field->Type == 3);
    }
    QString sql = QStringLiteral("SELECT ") + answer.Header.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + table + QStringLiteral(" WHERE ROW_VERSION > ?");
    for (const QString &name : args.ParamNames)
        sql += QStringLiteral(" AND ") + canonical(name) + QStringLiteral(" = ?");
    // Each index field must be ID, and each one adds its own "ID > ?" condition. With
    // IndexFieldValues ["100"], only rows with an ID above 100 are read.
    for (const QString &name : args.IndexFieldNames) {
        if (canonical(name) != QLatin1String("ID"))
            refuse(QStringLiteral("Постраничное чтение возможно только по полю ID"));
        sql += QStringLiteral(" AND ID > ?");
    }
    sql += QStringLiteral(" ORDER BY ID LIMIT ?");

    std::lock_guard lock(m_mutex);
    Query q(m_db, sql.toUtf8().constData());
    int index = 1;
    q.bind(index++, args.DataVersion);
    for (const QString &value : args.ParamValues)
        q.bind(index++, value);
    for (const QString &value : args.IndexFieldValues)
        q.bind(index++, value.toLongLong());
    // One row more than MaxRows is requested to tell whether more remain. With MaxRows 2 and three
    // matching rows, LIMIT 3 returns the third row, which sets Finished to false instead of being
    // sent. A MaxRows of zero or less binds -1, which SQLite treats as no limit.
    q.bind(index, args.MaxRows > 0 ? qint64(args.MaxRows) + 1 : qint64(-1));
    while (q.next()) {
        if (args.MaxRows > 0 && answer.Rows.size() == args.MaxRows) {
            answer.Finished = false;
            break;
        }
        QStringList row;
        for (int k = 0; k < answer.Header.size(); ++k)
            row << (isBytes[k] ? QString::fromLatin1(q.blob(k).toBase64()) : q.text(k));
        answer.Rows << row;
    }
    // Deleted IDs ignore the parameter filters and the row limit: every deletion newer than
    // DataVersion is listed.
    Query deleted(m_db, "SELECT id FROM deleted_rows WHERE provider = ? AND row_version > ? ORDER BY id");
    deleted.bind(1, table).bind(2, args.DataVersion);
    while (deleted.next())
        answer.DeletedRecords << QString::number(deleted.integer(0));
    // The new version is the highest version over the whole table and its deletion records, even
    // when Finished is false. When both are empty, max gives NULL, which reads as 0.
    Query version(m_db,
        ("SELECT max(v) FROM (SELECT max(ROW_VERSION) AS v FROM " + table.toLatin1()
            + " UNION ALL SELECT max(row_version) FROM deleted_rows WHERE provider = ?)")
            .constData());
    version.bind(1, table);
    answer.DataVersion = version.next() ? version.integer(0) : 0;
    return answer;
}
