#pragma once

#include "DateTime.h"
#include "RegistryStore.h"
#include "ZelkanExport.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Zelkan {

enum TTypeSection {
    tHKEY_LOCAL_MACHINE,
    tHKEY_CURRENT_USER,
};

enum TTypeAccess {
    tKEY_ALL_ACCESS,
    tKEY_READ,
    tKEY_WRITE,
};

/// Access to one key ("section") of the registry: `RootSection` + `Section` in the hive
/// of `TypeSection`. Reads open the key (creating it when missing) and leave it open;
/// writes open it, write and close it. Strict reads of a missing value raise Exception
/// "Parameter <name> not found in the registry, the path: <path>"; a key that cannot be
/// opened raises Exception "Impossible to open section in the registry, the path:  <path>";
/// a value of another kind than asked raises ERegistryException.
///
/// Booleans are stored as integers 1/0; floating-point numbers, dates and times as 8-byte
/// binary IEEE doubles (days since 30 December 1899); currency as an 8-byte binary 64-bit
/// integer scaled by 10 000.
class ZELKAN_EXPORT TKsRegistry
{
public:
    TKsRegistry() = default;
    /// With `Section` set to aSection.
    static TKsRegistry CreateSection(const QString &aSection);

    /// The store of the selected hive.
    TRegistryStore &Reg() const;

    QString RootSection() const { return FRootSection; }
    /// Appends "\" to a non-empty text that does not end with it.
    void SetRootSection(const QString &value);
    QString Section() const { return FSection; }
    void SetSection(const QString &value) { FSection = value; }
    TTypeSection TypeSection() const { return FTypeSection; }
    void SetTypeSection(TTypeSection value) { FTypeSection = value; }
    TTypeAccess TypeAccess() const { return FTypeAccess; }
    void SetTypeAccess(TTypeAccess value) { FTypeAccess = value; }

    /// Closes the open key, then opens RootSection + Section, creating it when missing.
    void Open();
    void Close();
    /// "" keeps the section, "Empty" (any case) clears it, anything else becomes it.
    void SetSectionWithRules(const QString &aSection);

    bool ValueExists(const QString &Name);
    /// Deletes RootSection + Section with everything below it.
    bool DeleteKey();
    /// Deletes a value of the open key (of the section, when no key is open).
    bool DeleteValue(const QString &Name);

    qint32 ReadInteger(const QString &Name);
    qint32 ReadInteger(const QString &Name, qint32 Default);
    QString ReadString(const QString &Name);
    QString ReadString(const QString &Name, const QString &Default);
    bool ReadBool(const QString &Name);
    bool ReadBool(const QString &Name, bool Default);
    double ReadFloat(const QString &Name);
    double ReadFloat(const QString &Name, double Default);
    TDateTime ReadDate(const QString &Name);
    TDateTime ReadDate(const QString &Name, TDateTime Default);
    TDateTime ReadTime(const QString &Name);
    TDateTime ReadTime(const QString &Name, TDateTime Default);
    TDateTime ReadDateTime(const QString &Name);
    TDateTime ReadDateTime(const QString &Name, TDateTime Default);
    /// Currency as its 64-bit integer scaled by 10 000.
    qint64 ReadCurrency(const QString &Name);
    qint64 ReadCurrency(const QString &Name, qint64 Default);
    QByteArray ReadBinaryData(const QString &Name);

    void WriteInteger(const QString &Name, qint32 Value);
    void WriteString(const QString &Name, const QString &Value);
    void WriteExpandString(const QString &Name, const QString &Value);
    void WriteBool(const QString &Name, bool Value);
    void WriteFloat(const QString &Name, double Value);
    void WriteDate(const QString &Name, TDateTime Value);
    void WriteTime(const QString &Name, TDateTime Value);
    void WriteDateTime(const QString &Name, TDateTime Value);
    void WriteCurrency(const QString &Name, qint64 Value);
    void WriteBinaryData(const QString &Name, const QByteArray &Buffer);

private:
    QString path() const;
    QString pathText() const;
    /// Opens the section and reads the value; nothing when it is missing.
    std::optional<TRegValue> read(const QString &Name);
    TRegValue readStrict(const QString &Name);
    void write(const QString &Name, const TRegValue &value);

    QString FRootSection = QStringLiteral("\\Software\\");
    QString FSection;
    TTypeSection FTypeSection = tHKEY_CURRENT_USER;
    TTypeAccess FTypeAccess = tKEY_ALL_ACCESS;
    std::optional<QString> FOpenKey;
};

} // namespace Zelkan
