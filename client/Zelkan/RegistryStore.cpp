/*
 * Stores a registry hive in an SQLite file: one table holds every key path, the other holds values
 * keyed by their key's path. Both look rows up by case-folded copies; keys keep the spelling first
 * written and values the latest. Paths are normalised by splitting on backslashes and dropping
 * empty parts. Every change runs in an immediate transaction, and writes create missing parent
 * keys first. Reads on a hive whose file could not be created behave as an empty hive.
 * RegistryStore hands out one store per hive file for the whole process.
 */
#include "RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

namespace Zelkan {

namespace {

// How long a write waits while another process holds the file.
constexpr int kBusyTimeoutMs = 10000;

// Each ancestor of a key has its own row, so a key exists only when its own row does. The type
// column holds the TRegDataType number, and data holds text, an integer or a blob according to it.
const char *const kSchema = "CREATE TABLE IF NOT EXISTS keys ("
                            "  path_key TEXT PRIMARY KEY," // case-folded path
                            "  path TEXT NOT NULL"
                            ") WITHOUT ROWID;"
                            "CREATE TABLE IF NOT EXISTS vals ("
                            "  key_path TEXT NOT NULL," // case-folded path of the key
                            "  name_key TEXT NOT NULL,"
                            "  name TEXT NOT NULL,"
                            "  type INTEGER NOT NULL,"
                            "  data BLOB,"
                            "  PRIMARY KEY (key_path, name_key)"
                            ") WITHOUT ROWID;";

QStringList pathParts(const QString &path)
{
    // Empty parts are skipped, so leading, trailing and doubled backslashes vanish: "\A\\B\" gives
    // A and B, the same as "A\B".
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString normalizedPath(const QString &path)
{
    return pathParts(path).join(QLatin1Char('\\'));
}

// Case folding, not lowercasing, is the lookup key, so names equal under Unicode case folding
// share one row.
QString folded(const QString &text)
{
    return text.toCaseFolded();
}

// Keys strictly below `folded` sort from folded + "\" up to, not including, folded + "]"
// ("]" follows "\" in code point order); below the root, every key.
std::pair<QString, QString> subtreeRange(const QString &foldedPath)
{
    // The root has no row of its own; its range runs from the empty string to the highest code
    // point.
    if (foldedPath.isEmpty())
        return { QString(), QStringLiteral("\U0010FFFF") };
    // For "a\b" the range is "a\b\" up to "a\b]": "a\b\c" falls inside, while "a\b" itself sorts
    // below it and "a\bc" sorts above it.
    return { foldedPath + QLatin1Char('\\'), foldedPath + QLatin1Char(']') };
}

bool caseInsensitiveLess(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

} // namespace

QString HiveName(THive hive)
{
    return hive == THive::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

// Wraps one prepared statement: a failure to prepare or step raises the store's damaged-file
// Exception, and the destructor finalizes the statement.
class TRegistryStore::Statement
{
public:
    Statement(const TRegistryStore &store, const char *sql)
        : m_store(store)
    {
        if (sqlite3_prepare_v2(store.m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            store.raiseError(QStringLiteral("cannot prepare a query"));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // when bind returns.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    Statement &bindBlob(int index, const QByteArray &bytes)
    {
        sqlite3_bind_blob(m_stmt, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }

    /// True while there is a row; false when done.
    bool step()
    {
        // Any result other than a row or done raises, including a busy lock that outlasts the busy
        // timeout.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_store.raiseError(QStringLiteral("a query failed"));
        return false;
    }

    QString text(int column) const
    {
        return QString::fromUtf8(
            reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QByteArray blob(int column) const
    {
        return QByteArray(
            static_cast<const char *>(sqlite3_column_blob(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
    }

    // Columns type, data from `first` on.
    TRegValue value(int first) const
    {
        TRegValue v;
        // Only the field that matches the stored type is filled; the other fields keep TRegValue's
        // defaults.
        v.Type = static_cast<TRegDataType>(integer(first));
        switch (v.Type) {
        case TRegDataType::String:
        case TRegDataType::ExpandString:
            v.Text = text(first + 1);
            break;
        case TRegDataType::Integer:
            // Narrowed back to 32 bits, because WriteValue widens a qint32 into the 64-bit column.
            v.Integer = static_cast<qint32>(integer(first + 1));
            break;
        case TRegDataType::Binary:
            v.Binary = blob(first + 1);
            break;
        }
        return v;
    }

private:
    const TRegistryStore &m_store;
    sqlite3_stmt *m_stmt = nullptr;
};

TRegistryStore::TRegistryStore(const QString &fileName)
    : m_fileName(fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    // Creates the parent directory first, so that SQLite can create a new file inside it.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // Tries read-write with create first; FULLMUTEX serialises threads that share this one
    // connection.
    int rc = sqlite3_open_v2(
        name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    m_writable = rc == SQLITE_OK;
    if (rc != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        // A file that cannot be opened for writing and does not exist leaves m_db null, giving an
        // empty hive with no writes; an existing file is reopened read-only.
        if (!QFileInfo::exists(fileName))
            return; // an empty hive that this process cannot create
        rc = sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc != SQLITE_OK)
            raiseError(QStringLiteral("cannot open the file"));
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    try {
        if (m_writable) {
            // Only a writable connection sets WAL, full sync and the schema, since a read-only one
            // cannot change them.
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=FULL");
            exec(kSchema);
        }
        // Counting keys makes SQLite read the file, so a damaged or foreign file fails here in the
        // constructor rather than at first use.
        Statement(*this, "SELECT count(*) FROM keys").step();
    } catch (...) {
        // The handle is closed here because the destructor does not run when the constructor
        // throws.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

TRegistryStore::~TRegistryStore()
{
    sqlite3_close(m_db);
}

void TRegistryStore::raiseError(const QString &what) const
{
    // sqlite3_open_v2 leaves a null handle only when it cannot allocate one, hence the
    // out-of-memory text.
    const QString reason = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    throw Exception(QStringLiteral("The registry file \"%1\" is damaged or unreadable (%2: %3)")
                        .arg(QDir::toNativeSeparators(m_fileName), what, reason));
}

void TRegistryStore::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        raiseError(QStringLiteral("cannot prepare the file"));
}

void TRegistryStore::requireWritable()
{
    if (!m_writable)
        throw Exception(
            QStringLiteral("The registry file \"%1\" is read-only").arg(QDir::toNativeSeparators(m_fileName)));
}

// Work runs between BEGIN IMMEDIATE and COMMIT, and a throw from either rolls everything back.
// Work must not open another transaction, which is why changes call createKeyIn rather than
// CreateKey.
template<typename Work> void TRegistryStore::transaction(Work &&work)
{
    requireWritable();
    // IMMEDIATE takes the write lock at once, so two processes never both hold a read
    // snapshot that one of them must then give up.
    exec("BEGIN IMMEDIATE");
    try {
        work();
        exec("COMMIT");
    } catch (...) {
        // The rollback's own result is ignored, so the caller sees the original exception.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Inserts one row per prefix: "A\B\C" gives A, A\B and A\B\C. INSERT OR IGNORE keeps an existing
// row, so a key keeps the spelling it was first created with.
void TRegistryStore::createKeyIn(const QString &path)
{
    QString prefix;
    for (const QString &part : pathParts(path)) {
        prefix += (prefix.isEmpty() ? QString() : QStringLiteral("\\")) + part;
        Statement(*this, "INSERT OR IGNORE INTO keys (path_key, path) VALUES (?, ?)")
            .bind(1, folded(prefix))
            .bind(2, prefix)
            .step();
    }
}

bool TRegistryStore::KeyExists(const QString &path)
{
    const QString key = folded(normalizedPath(path));
    // The root always exists, even in a hive that has no file.
    if (key.isEmpty())
        return true;
    if (!m_db)
        return false;
    Statement query(*this, "SELECT 1 FROM keys WHERE path_key = ?");
    return query.bind(1, key).step();
}

void TRegistryStore::CreateKey(const QString &path)
{
    transaction([&] { createKeyIn(normalizedPath(path)); });
}

bool TRegistryStore::DeleteKey(const QString &path)
{
    const QString key = folded(normalizedPath(path));
    // The root cannot be deleted, and a missing key, or a hive with no file, returns false before
    // any transaction is opened.
    if (key.isEmpty() || !KeyExists(path))
        return false;
    QString low;
    QString high;
    std::tie(low, high) = subtreeRange(key);
    // Deletes the key's values and those of its subtree, then the key rows themselves, together in
    // one transaction.
    transaction([&] {
        Statement(*this, "DELETE FROM vals WHERE key_path = ? OR (key_path >= ? AND key_path < ?)")
            .bind(1, key)
            .bind(2, low)
            .bind(3, high)
            .step();
        Statement(*this, "DELETE FROM keys WHERE path_key = ? OR (path_key >= ? AND path_key < ?)")
            .bind(1, key)
            .bind(2, low)
            .bind(3, high)
            .step();
    });
    return true;
}

// Copies the source key and every key below it, with their values, onto the target. Target values
// with the same folded name are replaced and other target values stay. The target is created even
// when the source has no keys, while a hive without a file copies nothing and raises nothing.
void TRegistryStore::CopyKey(const QString &from, const QString &to)
{
    const QString source = normalizedPath(from);
    const QString target = normalizedPath(to);
    const QString sourceKey = folded(source);
    if (!m_db)
        return;
    QString low;
    QString high;
    std::tie(low, high) = subtreeRange(sourceKey);
    transaction([&] {
        createKeyIn(target);
        // Relative paths below the source, taken from the stored spelling.
        QStringList relatives { QString() };
        Statement keys(*this, "SELECT path FROM keys WHERE path_key >= ? AND path_key < ?");
        keys.bind(1, low).bind(2, high);
        while (keys.step())
            relatives.append(QLatin1Char('\\') + keys.text(0).mid(source.size()));
        for (const QString &relative : std::as_const(relatives)) {
            const QString sourcePath = normalizedPath(source + relative);
            const QString targetPath = normalizedPath(target + relative);
            // Each copied key is created even when it holds no values.
            createKeyIn(targetPath);
            // Copies every value row of the source key, keeping its name spelling, type and data,
            // under the target's folded path.
            Statement(*this,
                "INSERT OR REPLACE INTO vals (key_path, name_key, name, type, data) "
                "SELECT ?, name_key, name, type, data FROM vals WHERE key_path = ?")
                .bind(1, folded(targetPath))
                .bind(2, folded(sourcePath))
                .step();
        }
    });
}

// Keys store full paths, not parent links, so the whole subtree is scanned and only paths exactly
// one part deeper are kept. Names come back in their stored spelling, sorted without regard to
// case.
QStringList TRegistryStore::SubKeyNames(const QString &path)
{
    QStringList names;
    if (!m_db)
        return names;
    QString low;
    QString high;
    std::tie(low, high) = subtreeRange(folded(normalizedPath(path)));
    Statement query(*this, "SELECT path FROM keys WHERE path_key >= ? AND path_key < ?");
    query.bind(1, low).bind(2, high);
    const qsizetype depth = pathParts(path).size();
    while (query.step()) {
        const QStringList parts = pathParts(query.text(0));
        if (parts.size() == depth + 1)
            names.append(parts.last());
    }
    std::sort(names.begin(), names.end(), caseInsensitiveLess);
    return names;
}

std::optional<TRegValue> TRegistryStore::ReadValue(const QString &path, const QString &name)
{
    if (!m_db)
        return std::nullopt;
    // Both path and name are matched folded, so "Foo" finds a value written as "FOO".
    Statement query(*this, "SELECT type, data FROM vals WHERE key_path = ? AND name_key = ?");
    query.bind(1, folded(normalizedPath(path))).bind(2, folded(name));
    if (!query.step())
        return std::nullopt;
    return query.value(0);
}

void TRegistryStore::WriteValue(const QString &path, const QString &name, const TRegValue &value)
{
    // Creates the key chain, then replaces any value with the same folded name; the new spelling
    // of the name is stored.
    const QString key = normalizedPath(path);
    transaction([&] {
        createKeyIn(key);
        Statement write(
            *this, "INSERT OR REPLACE INTO vals (key_path, name_key, name, type, data) VALUES (?, ?, ?, ?, ?)");
        write.bind(1, folded(key)).bind(2, folded(name)).bind(3, name).bind(4, static_cast<int>(value.Type));
        switch (value.Type) {
        case TRegDataType::String:
        case TRegDataType::ExpandString:
            write.bind(5, value.Text);
            break;
        case TRegDataType::Integer:
            write.bind(5, qint64(value.Integer));
            break;
        case TRegDataType::Binary:
            write.bindBlob(5, value.Binary);
            break;
        }
        write.step();
    });
}

bool TRegistryStore::DeleteValue(const QString &path, const QString &name)
{
    // Checked outside the transaction, so a missing value, or a hive without a file, returns false
    // instead of raising.
    if (!ReadValue(path, name))
        return false;
    transaction([&] {
        Statement(*this, "DELETE FROM vals WHERE key_path = ? AND name_key = ?")
            .bind(1, folded(normalizedPath(path)))
            .bind(2, folded(name))
            .step();
    });
    return true;
}

QList<std::pair<QString, TRegValue>> TRegistryStore::Values(const QString &path)
{
    QList<std::pair<QString, TRegValue>> values;
    if (!m_db)
        return values;
    // Names come back in their stored spelling, sorted without regard to case.
    Statement query(*this, "SELECT name, type, data FROM vals WHERE key_path = ?");
    query.bind(1, folded(normalizedPath(path)));
    while (query.step())
        values.append({ query.text(0), query.value(1) });
    std::sort(values.begin(), values.end(),
        [](const auto &a, const auto &b) { return caseInsensitiveLess(a.first, b.first); });
    return values;
}

QString TRegistryStore::HiveFileName(THive hive)
{
    // When set, this directory holds both hives, one file each. Otherwise the machine hive has a
    // fixed system path, and the user hive goes under XDG_CONFIG_HOME, or under ~/.config when
    // that variable is unset or relative.
    const QString redirected = qEnvironmentVariable("ULMAR_REGISTRY_DIR");
    if (!redirected.isEmpty())
        return redirected
            + (hive == THive::CurrentUser ? QStringLiteral("/current_user.db") : QStringLiteral("/local_machine.db"));
    if (hive == THive::LocalMachine)
        return QStringLiteral("/var/lib/Trevan/registry.db");
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Trevan/registry.db");
}

TRegistryStore &RegistryStore(THive hive)
{
    // Stores are cached by file name and live on the heap, so the returned reference stays valid
    // after later inserts. A failed construction removes the empty entry, so the next call tries
    // again.
    static QHash<QString, std::shared_ptr<TRegistryStore>> stores;
    const QString fileName = TRegistryStore::HiveFileName(hive);
    std::shared_ptr<TRegistryStore> &store = stores[fileName];
    if (!store) {
        try {
            store = std::make_shared<TRegistryStore>(fileName);
        } catch (...) {
            stores.remove(fileName);
            throw;
        }
    }
    return *store;
}

} // namespace Zelkan
