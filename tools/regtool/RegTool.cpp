/*
 * Implements a command-line tool that queries, adds, deletes, exports and imports values of the
 * registry store that RegistryStore returns for a hive. RunRegTool dispatches on the first
 * argument, and parseOptions turns the key argument and the /v, /t and /d pairs into Options. Each
 * command function then works on the store for that hive. Errors travel as exceptions: UsageError
 * for wrong arguments, Failure for a missing key, value or file, and Exception from the store or
 * the parser, and RunRegTool maps each kind to an exit code. Export walks the key tree with
 * collect and writes it through FormatExport; import reads it back through ParseExport.
 */
#include "RegTool.h"

#include "RegExportFormat.h"
#include "RegistryStore.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

using namespace Zelkan;

namespace {

// Printed after every usage error message.
const char *const kUsage = "Использование:\n"
                           "  regtool query KEY [/v NAME]\n"
                           "  regtool add KEY [/v NAME /t REG_SZ|REG_EXPAND_SZ|REG_DWORD|REG_BINARY /d DATA]\n"
                           "  regtool delete KEY [/v NAME]\n"
                           "  regtool export KEY FILE\n"
                           "  regtool import FILE\n"
                           "KEY: HKCU\\... или HKLM\\...\n";

// Thrown for wrong arguments; RunRegTool prints the message with the usage text and returns
// RegToolUsage.
struct UsageError
{
    QString Message;
};

// Thrown when a command cannot be carried out; the message is printed without the usage text and
// the result is RegToolFailed.
struct Failure
{
    QString Message;
};

// KeyName keeps the key as it was typed, for messages, and Hive and Path are its parsed parts.
// ValueName and Data are optional so that /v "" (the default value) differs from giving no /v.
// Type holds the /t text upper-cased and stays empty when /t is not given.
struct Options
{
    THive Hive = THive::CurrentUser;
    QString Path;
    QString KeyName;
    std::optional<QString> ValueName;
    QString Type;
    std::optional<QString> Data;
};

QString typeName(TRegDataType type)
{
    switch (type) {
    case TRegDataType::String:
        return QStringLiteral("REG_SZ");
    case TRegDataType::ExpandString:
        return QStringLiteral("REG_EXPAND_SZ");
    case TRegDataType::Integer:
        return QStringLiteral("REG_DWORD");
    case TRegDataType::Binary:
        return QStringLiteral("REG_BINARY");
    }
    return {};
}

QString displayData(const TRegValue &value)
{
    switch (value.Type) {
    case TRegDataType::String:
    case TRegDataType::ExpandString:
        return value.Text;
    case TRegDataType::Integer:
        // Integers are shown in lowercase hex without padding, for example 0x3, and binary data in
        // uppercase hex without separators, for example 01ABFF.
        return QStringLiteral("0x%1").arg(static_cast<quint32>(value.Integer), 0, 16);
    case TRegDataType::Binary:
        return QString::fromLatin1(value.Binary.toHex().toUpper());
    }
    return {};
}

Options parseOptions(const QStringList &args, qsizetype first)
{
    // first is the index of the key argument, and the options follow it in pairs.
    Options options;
    if (first >= args.size())
        throw UsageError { QStringLiteral("Не указан раздел реестра.") };
    options.KeyName = args.at(first);
    if (!ParseKeyName(options.KeyName, options.Hive, options.Path))
        throw UsageError { QStringLiteral("Раздел должен начинаться с HKCU\\ или HKLM\\: %1").arg(options.KeyName) };
    // Options are read in pairs and compared case-insensitively, so /V works like /v; a repeated
    // option overwrites the earlier one.
    for (qsizetype i = first + 1; i < args.size(); i += 2) {
        const QString option = args.at(i).toLower();
        // An option given last, with no argument after it, is a usage error.
        if (i + 1 >= args.size())
            throw UsageError { QStringLiteral("Для %1 не указано значение.").arg(args.at(i)) };
        const QString argument = args.at(i + 1);
        if (option == QLatin1String("/v"))
            options.ValueName = argument;
        else if (option == QLatin1String("/t"))
            options.Type = argument.toUpper();
        else if (option == QLatin1String("/d"))
            options.Data = argument;
        else
            throw UsageError { QStringLiteral("Неизвестный параметр: %1").arg(args.at(i)) };
    }
    return options;
}

TRegValue valueFromOptions(const Options &options)
{
    // Without /d the data is empty: an empty string for the text types, a failed number for
    // REG_DWORD and an empty value for REG_BINARY.
    const QString data = options.Data.value_or(QString());
    // Without /t the value is REG_SZ.
    if (options.Type.isEmpty() || options.Type == QLatin1String("REG_SZ"))
        return TRegValue::FromString(data);
    if (options.Type == QLatin1String("REG_EXPAND_SZ"))
        return TRegValue::FromExpandString(data);
    if (options.Type == QLatin1String("REG_DWORD")) {
        bool ok = false;
        const bool hex = data.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        // The digits are read as hex after a 0x prefix and as decimal otherwise. They are parsed
        // as 64-bit so that the range can be checked.
        const qlonglong number = hex ? data.mid(2).toLongLong(&ok, 16) : data.toLongLong(&ok, 10);
        // Both the signed and the unsigned 32-bit ranges are accepted, from -2147483648 to
        // 4294967295; 4294967295 is stored as -1 after the cast.
        if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<quint32>::max())
            throw UsageError { QStringLiteral("REG_DWORD ожидает 32-битное число: %1").arg(data) };
        return TRegValue::FromInteger(static_cast<qint32>(number));
    }
    if (options.Type == QLatin1String("REG_BINARY")) {
        const QByteArray hex = data.toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex skips characters that are not hex digits, so the bytes are encoded again and
        // compared with the input. For example "zz" decodes to nothing and "" differs from "zz",
        // so it is refused; an odd length is refused as well.
        if (hex.size() % 2 != 0 || bytes.toHex().compare(hex, Qt::CaseInsensitive) != 0)
            throw UsageError { QStringLiteral("REG_BINARY ожидает шестнадцатеричные байты: %1").arg(data) };
        return TRegValue::FromBinary(bytes);
    }
    throw UsageError { QStringLiteral("Неизвестный тип значения: %1").arg(options.Type) };
}

// Used by query, delete and export. add does not call it because it creates keys.
void requireKey(TRegistryStore &store, const Options &options)
{
    if (!store.KeyExists(options.Path))
        throw Failure { QStringLiteral("Раздел реестра не найден: %1").arg(options.KeyName) };
}

void query(const Options &options, QTextStream &out)
{
    TRegistryStore &store = RegistryStore(options.Hive);
    requireKey(store, options);
    const QString title = HiveName(options.Hive) + QLatin1Char('\\') + options.Path;
    const auto print = [&](const QString &name, const TRegValue &value) {
        // An empty name is shown with the default-value label.
        out << "    " << (name.isEmpty() ? QStringLiteral("(по умолчанию)") : name) << "    " << typeName(value.Type)
            << "    " << displayData(value) << '\n';
    };
    out << title << '\n';
    const auto values = store.Values(options.Path);
    if (options.ValueName) {
        // The value name is matched case-insensitively, and only the first match is printed.
        const auto found = std::find_if(values.begin(), values.end(),
            [&](const auto &entry) { return entry.first.compare(*options.ValueName, Qt::CaseInsensitive) == 0; });
        if (found == values.end())
            throw Failure {
                QStringLiteral("Значение %1 не найдено в разделе %2").arg(*options.ValueName, options.KeyName)
            };
        print(found->first, found->second);
        return;
    }
    for (const auto &[name, value] : values)
        print(name, value);
    // Subkeys are listed only as full key names after the values; their own values are not
    // printed.
    for (const QString &sub : store.SubKeyNames(options.Path))
        out << '\n' << title << '\\' << sub << '\n';
}

void add(const Options &options)
{
    TRegistryStore &store = RegistryStore(options.Hive);
    // Without /v, add only creates the key. /t or /d given alone would otherwise be dropped
    // without notice, so they are refused.
    if (!options.ValueName) {
        if (options.Data || !options.Type.isEmpty())
            throw UsageError { QStringLiteral("Для /t и /d нужно имя значения /v.") };
        store.CreateKey(options.Path);
        return;
    }
    // valueFromOptions can throw UsageError, and that happens before the store is written.
    store.WriteValue(options.Path, *options.ValueName, valueFromOptions(options));
}

void remove(const Options &options)
{
    TRegistryStore &store = RegistryStore(options.Hive);
    requireKey(store, options);
    if (options.ValueName) {
        if (!store.DeleteValue(options.Path, *options.ValueName))
            throw Failure {
                QStringLiteral("Значение %1 не найдено в разделе %2").arg(*options.ValueName, options.KeyName)
            };
    } else if (!store.DeleteKey(options.Path)) {
        throw Failure { QStringLiteral("Корень куста удалить нельзя: %1").arg(options.KeyName) };
    }
}

// Walks the tree depth-first and appends each key before its subkeys, so import creates parents
// first. Children of the root, whose path is empty, get no leading backslash.
void collect(TRegistryStore &store, THive hive, const QString &path, QList<TExportedKey> &keys)
{
    keys.append({ hive, path, store.Values(path) });
    for (const QString &sub : store.SubKeyNames(path))
        collect(store, hive, path.isEmpty() ? sub : path + QLatin1Char('\\') + sub, keys);
}

void exportKey(const Options &options, const QString &fileName)
{
    TRegistryStore &store = RegistryStore(options.Hive);
    requireKey(store, options);
    QList<TExportedKey> keys;
    collect(store, options.Hive, options.Path, keys);
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(FormatExport(keys).toUtf8()) < 0 || !file.commit())
        throw Failure { QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, file.errorString()) };
}

void importFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure { QStringLiteral("Не удалось прочитать файл %1: %2").arg(fileName, file.errorString()) };
    // Everything is read and checked before the first write.
    const QList<TExportedKey> keys = ParseExport(QString::fromUtf8(file.readAll()));
    // Each key is created even when it has no values, so empty keys are restored too. Each key may
    // name its own hive.
    for (const TExportedKey &key : keys) {
        TRegistryStore &store = RegistryStore(key.Hive);
        store.CreateKey(key.Path);
        for (const auto &[name, value] : key.Values)
            store.WriteValue(key.Path, name, value);
    }
}

} // namespace

int RunRegTool(const QStringList &args, QTextStream &out, QTextStream &err)
{
    try {
        // value(0) gives an empty string when there are no arguments, which falls through to the
        // "no command" error.
        const QString command = args.value(0).toLower();
        if (command == QLatin1String("query")) {
            query(parseOptions(args, 1), out);
        } else if (command == QLatin1String("add")) {
            add(parseOptions(args, 1));
        } else if (command == QLatin1String("delete")) {
            remove(parseOptions(args, 1));
        } else if (command == QLatin1String("export")) {
            if (args.size() != 3)
                throw UsageError { QStringLiteral("export ожидает раздел и имя файла.") };
            // Only the command and the key are passed to parseOptions, so the file name is not
            // read as an option, and export takes no /v.
            exportKey(parseOptions(args.mid(0, 2), 1), args.at(2));
        } else if (command == QLatin1String("import")) {
            if (args.size() != 2)
                throw UsageError { QStringLiteral("import ожидает имя файла.") };
            importFile(args.at(1));
        } else {
            throw UsageError { args.isEmpty() ? QStringLiteral("Не указана команда.")
                                              : QStringLiteral("Неизвестная команда: %1").arg(args.at(0)) };
        }
    } catch (const UsageError &e) {
        err << "regtool: " << e.Message << '\n' << kUsage;
        return RegToolUsage;
    } catch (const Failure &e) {
        err << "regtool: " << e.Message << '\n';
        return RegToolFailed;
    } catch (const Exception &e) {
        err << "regtool: " << e.Message() << '\n';
        return RegToolFailed;
    }
    return RegToolOk;
}
