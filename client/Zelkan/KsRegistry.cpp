/*
 * Typed reads and writes of values under one registry key. TKsRegistry builds the key path from a
 * root and a section, picks the hive's store and opens the key through Open. The private read and
 * readStrict functions, and the helpers in the anonymous namespace, check the stored value's kind
 * and throw on a mismatch. Floats, dates and currency go through 8-byte little-endian binary
 * values. FOpenKey holds the path opened last. Reads leave it set; write and Close clear it.
 */
#include "KsRegistry.h"

#include "Format.h"

#include <QtEndian>

#include <array>

namespace Zelkan {

namespace {

template<typename T> QByteArray littleEndianBytes(T value)
{
    std::array<char, sizeof(T)> bytes {};
    // Converts to little-endian explicitly, so the stored bytes are the same on any host.
    qToLittleEndian(value, bytes.data());
    return QByteArray(bytes.data(), bytes.size());
}

[[noreturn]] void raiseInvalidType(const QString &name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

qint32 asInteger(const TRegValue &value, const QString &name)
{
    if (value.Type != TRegDataType::Integer)
        raiseInvalidType(name);
    return value.Integer;
}

QString asString(const TRegValue &value, const QString &name)
{
    if (value.Type != TRegDataType::String && value.Type != TRegDataType::ExpandString)
        raiseInvalidType(name);
    return value.Text;
}

QByteArray asEightBytes(const TRegValue &value, const QString &name)
{
    // Floats and currency must be exactly 8 binary bytes. A binary value of any other length is
    // rejected as the wrong kind.
    if (value.Type != TRegDataType::Binary || value.Binary.size() != 8)
        raiseInvalidType(name);
    return value.Binary;
}

template<typename T> T fromLittleEndianBytes(const TRegValue &value, const QString &name)
{
    const QByteArray stored = asEightBytes(value, name);
    std::array<char, sizeof(T)> bytes {};
    // Copies sizeof(T) bytes. For double and qint64 this is all 8 checked bytes.
    for (qsizetype i = 0; i < qsizetype(bytes.size()); ++i)
        bytes[size_t(i)] = stored.at(i);
    return qFromLittleEndian<T>(bytes.data());
}

double asDouble(const TRegValue &value, const QString &name)
{
    return fromLittleEndianBytes<double>(value, name);
}

qint64 asInt64(const TRegValue &value, const QString &name)
{
    return fromLittleEndianBytes<qint64>(value, name);
}

// The stored value read as T, or the default when there is none.
template<typename T>
T valueOr(const std::optional<TRegValue> &value, const QString &name, T fallback,
    T (*convert)(const TRegValue &, const QString &))
{
    // Only a missing value falls back to the default. A value stored with another kind still
    // throws through convert.
    return value ? convert(*value, name) : fallback;
}

} // namespace

TKsRegistry TKsRegistry::CreateSection(const QString &aSection)
{
    TKsRegistry registry;
    registry.SetSection(aSection);
    return registry;
}

TRegistryStore &TKsRegistry::Reg() const
{
    // Any section type other than tHKEY_LOCAL_MACHINE selects the current user's hive.
    return RegistryStore(FTypeSection == tHKEY_LOCAL_MACHINE ? THive::LocalMachine : THive::CurrentUser);
}

void TKsRegistry::SetRootSection(const QString &value)
{
    FRootSection = value;
    // For example, "Software" becomes "Software\". An empty root stays empty, so the path is just
    // the section.
    if (!FRootSection.isEmpty() && !FRootSection.endsWith(QLatin1Char('\\')))
        FRootSection += QLatin1Char('\\');
}

QString TKsRegistry::path() const
{
    return FRootSection + FSection;
}

QString TKsRegistry::pathText() const
{
    return HiveName(FTypeSection == tHKEY_LOCAL_MACHINE ? THive::LocalMachine : THive::CurrentUser) + path();
}

void TKsRegistry::Open()
{
    Close();
    TRegistryStore &store = Reg(); // a damaged file raises its own error, naming the file
    const bool exists = store.KeyExists(path());
    // A store that is not writable can only serve an existing key opened with tKEY_READ. Creating
    // a key or opening it for writing would both need a write.
    if ((!exists || FTypeAccess != tKEY_READ) && !store.IsWritable())
        throw Exception(
            Format(QStringLiteral("Impossible to open section in the registry, the path:  %s"), { pathText() }));
    if (!exists)
        store.CreateKey(path());
    FOpenKey = path();
}

void TKsRegistry::Close()
{
    FOpenKey.reset();
}

void TKsRegistry::SetSectionWithRules(const QString &aSection)
{
    if (aSection.isEmpty())
        return;
    FSection = aSection.compare(QStringLiteral("Empty"), Qt::CaseInsensitive) == 0 ? QString() : aSection;
}

std::optional<TRegValue> TKsRegistry::read(const QString &Name)
{
    // Every read reopens the key, so a change of section between reads takes effect. If the key is
    // missing and the store is writable, the read creates the key.
    Open();
    return Reg().ReadValue(*FOpenKey, Name);
}

TRegValue TKsRegistry::readStrict(const QString &Name)
{
    std::optional<TRegValue> value = read(Name);
    if (!value)
        throw Exception(
            Format(QStringLiteral("Parameter %s not found in the registry, the path: %s"), { Name, pathText() }));
    return *value;
}

void TKsRegistry::write(const QString &Name, const TRegValue &value)
{
    Open();
    try {
        // Read-only access is checked after Open, so even a refused write has opened, and possibly
        // created, the key.
        if (FTypeAccess == tKEY_READ)
            throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(Name));
        Reg().WriteValue(*FOpenKey, Name, value);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

bool TKsRegistry::ValueExists(const QString &Name)
{
    return read(Name).has_value();
}

bool TKsRegistry::DeleteKey()
{
    // Works on the path, not on the open key, so it needs no Open beforehand.
    return Reg().DeleteKey(path());
}

bool TKsRegistry::DeleteValue(const QString &Name)
{
    // An already open key is reused as it is. If the section changed after opening, the value is
    // deleted from the old key.
    if (!FOpenKey)
        Open();
    return Reg().DeleteValue(*FOpenKey, Name);
}

qint32 TKsRegistry::ReadInteger(const QString &Name)
{
    return asInteger(readStrict(Name), Name);
}

qint32 TKsRegistry::ReadInteger(const QString &Name, qint32 Default)
{
    return valueOr<qint32>(read(Name), Name, Default, asInteger);
}

QString TKsRegistry::ReadString(const QString &Name)
{
    return asString(readStrict(Name), Name);
}

QString TKsRegistry::ReadString(const QString &Name, const QString &Default)
{
    return valueOr<QString>(read(Name), Name, Default, asString);
}

bool TKsRegistry::ReadBool(const QString &Name)
{
    return ReadInteger(Name) != 0;
}

bool TKsRegistry::ReadBool(const QString &Name, bool Default)
{
    // The default travels as 1 or 0, and any non-zero stored integer reads as true.
    return ReadInteger(Name, Default ? 1 : 0) != 0;
}

double TKsRegistry::ReadFloat(const QString &Name)
{
    return asDouble(readStrict(Name), Name);
}

double TKsRegistry::ReadFloat(const QString &Name, double Default)
{
    return valueOr<double>(read(Name), Name, Default, asDouble);
}

TDateTime TKsRegistry::ReadDate(const QString &Name)
{
    // Dates are stored as floats, so a date is read with the same check that the value holds 8
    // binary bytes.
    return ReadFloat(Name);
}

TDateTime TKsRegistry::ReadDate(const QString &Name, TDateTime Default)
{
    return ReadFloat(Name, Default);
}

TDateTime TKsRegistry::ReadTime(const QString &Name)
{
    return ReadFloat(Name);
}

TDateTime TKsRegistry::ReadTime(const QString &Name, TDateTime Default)
{
    return ReadFloat(Name, Default);
}

TDateTime TKsRegistry::ReadDateTime(const QString &Name)
{
    return ReadFloat(Name);
}

TDateTime TKsRegistry::ReadDateTime(const QString &Name, TDateTime Default)
{
    return ReadFloat(Name, Default);
}

qint64 TKsRegistry::ReadCurrency(const QString &Name)
{
    return asInt64(readStrict(Name), Name);
}

qint64 TKsRegistry::ReadCurrency(const QString &Name, qint64 Default)
{
    return valueOr<qint64>(read(Name), Name, Default, asInt64);
}

QByteArray TKsRegistry::ReadBinaryData(const QString &Name)
{
    const TRegValue value = readStrict(Name);
    if (value.Type != TRegDataType::Binary)
        raiseInvalidType(Name);
    // Unlike ReadFloat, this accepts binary data of any length.
    return value.Binary;
}

void TKsRegistry::WriteInteger(const QString &Name, qint32 Value)
{
    write(Name, TRegValue::FromInteger(Value));
}

void TKsRegistry::WriteString(const QString &Name, const QString &Value)
{
    write(Name, TRegValue::FromString(Value));
}

void TKsRegistry::WriteExpandString(const QString &Name, const QString &Value)
{
    // ReadString accepts this kind as well as plain strings.
    write(Name, TRegValue::FromExpandString(Value));
}

void TKsRegistry::WriteBool(const QString &Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

void TKsRegistry::WriteFloat(const QString &Name, double Value)
{
    write(Name, TRegValue::FromBinary(littleEndianBytes(Value)));
}

void TKsRegistry::WriteDate(const QString &Name, TDateTime Value)
{
    WriteFloat(Name, Value);
}

void TKsRegistry::WriteTime(const QString &Name, TDateTime Value)
{
    WriteFloat(Name, Value);
}

void TKsRegistry::WriteDateTime(const QString &Name, TDateTime Value)
{
    WriteFloat(Name, Value);
}

void TKsRegistry::WriteCurrency(const QString &Name, qint64 Value)
{
    write(Name, TRegValue::FromBinary(littleEndianBytes(Value)));
}

void TKsRegistry::WriteBinaryData(const QString &Name, const QByteArray &Buffer)
{
    write(Name, TRegValue::FromBinary(Buffer));
}

} // namespace Zelkan
