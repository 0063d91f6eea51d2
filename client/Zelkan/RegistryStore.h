#pragma once

#include "Exceptions.h"
#include "ZelkanExport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct sqlite3;

namespace Zelkan {

/// The two hives of the logical registry.
enum class THive {
    LocalMachine,
    CurrentUser,
};

/// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
ZELKAN_EXPORT QString HiveName(THive hive);

/// Kinds of registry values, numbered as the platform numbers them.
enum class TRegDataType : int {
    String = 1, ///< REG_SZ
    ExpandString = 2, ///< REG_EXPAND_SZ
    Binary = 3, ///< REG_BINARY
    Integer = 4, ///< REG_DWORD, a 32-bit signed integer
};

/// One typed value: `Text` for the two string kinds, `Integer` or `Binary` otherwise.
struct TRegValue
{
    TRegDataType Type = TRegDataType::String;
    QString Text;
    qint32 Integer = 0;
    QByteArray Binary;

    static TRegValue FromString(const QString &text) { return { TRegDataType::String, text, 0, {} }; }
    static TRegValue FromExpandString(const QString &text) { return { TRegDataType::ExpandString, text, 0, {} }; }
    static TRegValue FromInteger(qint32 value) { return { TRegDataType::Integer, {}, value, {} }; }
    static TRegValue FromBinary(const QByteArray &bytes) { return { TRegDataType::Binary, {}, 0, bytes }; }

    bool operator==(const TRegValue &) const = default;
};

/// A value read as the wrong kind, or a write refused by the key's access rights.
class ZELKAN_EXPORT ERegistryException : public Exception
{
public:
    using Exception::Exception;
    ZELKAN_EXCEPTION_CLASS(ERegistryException)
};

/// One hive of the logical registry in one SQLite file. Keys are addressed by paths with
/// "\" between the parts (leading, trailing and doubled separators do not count); key and
/// value names compare without regard to case and keep the spelling they were created
/// with. Every write is committed before the call returns, and the file may be shared by
/// several processes at once (write-ahead log, waits while another process writes).
///
/// A file that cannot be read as a registry raises Exception naming the file; it is never
/// replaced or emptied. A file the process may not write is opened read-only, and a
/// missing one that cannot be created reads as an empty hive; writes to either raise.
class ZELKAN_EXPORT TRegistryStore
{
public:
    explicit TRegistryStore(const QString &fileName);
    ~TRegistryStore();
    TRegistryStore(const TRegistryStore &) = delete;
    TRegistryStore &operator=(const TRegistryStore &) = delete;

    QString FileName() const { return m_fileName; }
    bool IsWritable() const { return m_writable; }

    bool KeyExists(const QString &path);
    /// Creates the key and its missing parents.
    void CreateKey(const QString &path);
    /// Deletes the key with its values and all subkeys; false when there was none (the
    /// hive's root cannot be deleted).
    bool DeleteKey(const QString &path);
    /// Copies the key with its values and all subkeys below `to`, replacing values of the
    /// same names there; one transaction.
    void CopyKey(const QString &from, const QString &to);
    /// Names of the direct subkeys, in case-insensitive order.
    QStringList SubKeyNames(const QString &path);

    std::optional<TRegValue> ReadValue(const QString &path, const QString &name);
    /// Writes the value, creating the key when it is missing.
    void WriteValue(const QString &path, const QString &name, const TRegValue &value);
    bool DeleteValue(const QString &path, const QString &name);
    /// The key's values by name, in case-insensitive order of the names.
    QList<std::pair<QString, TRegValue>> Values(const QString &path);

    /// The file of a hive: $ULMAR_REGISTRY_DIR/current_user.db or local_machine.db when
    /// that variable is set; else $XDG_CONFIG_HOME/Trevan/registry.db (default
    /// ~/.config) for the current user and /var/lib/Trevan/registry.db for the machine.
    static QString HiveFileName(THive hive);

private:
    class Statement;
    void exec(const char *sql);
    void requireWritable();
    [[noreturn]] void raiseError(const QString &what) const;
    void createKeyIn(const QString &path);
    template<typename Work> void transaction(Work &&work);

    QString m_fileName;
    sqlite3 *m_db = nullptr;
    bool m_writable = false;
};

/// The store of a hive for this process, opened at first use and kept open. When the
/// location of the hive changes (its environment variables), the new file is used.
ZELKAN_EXPORT TRegistryStore &RegistryStore(THive hive);

} // namespace Zelkan
