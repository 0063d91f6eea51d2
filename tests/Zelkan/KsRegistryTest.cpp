/*
 * Checks TKsRegistry against the store returned by RegistryStore. The fixture points each test at
 * one section under the current-user hive and deletes the top Software key afterwards. The tests
 * cover path rules, typed values read back and their stored form, defaults for missing values, the
 * messages and exception types of failed reads and opens, and deletion.
 */
#include "KsRegistry.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

using namespace Zelkan;

namespace {

class KsRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The root carries a leading backslash; the store key used below is the same path without
        // it, plus the section.
        reg.SetRootSection(QStringLiteral("\\Software\\Trevan\\Test"));
        reg.SetSection(QStringLiteral("Section"));
    }
    // Deleting Software removes everything the tests wrote under the current user, whatever
    // section they used.
    void TearDown() override { RegistryStore(THive::CurrentUser).DeleteKey(QStringLiteral("Software")); }

    TKsRegistry reg;
};

TEST_F(KsRegistryTest, DefaultsAndTheRootSectionSlashRule)
{
    const TKsRegistry fresh;
    EXPECT_EQ(fresh.RootSection(), QStringLiteral("\\Software\\"));
    EXPECT_EQ(fresh.Section(), QString());
    EXPECT_EQ(fresh.TypeSection(), tHKEY_CURRENT_USER);
    EXPECT_EQ(fresh.TypeAccess(), tKEY_ALL_ACCESS);
    EXPECT_EQ(TKsRegistry::CreateSection(QStringLiteral("Updater")).Section(), QStringLiteral("Updater"));

    TKsRegistry r;
    // A trailing backslash is added only when missing, and an empty root stays empty.
    r.SetRootSection(QStringLiteral("\\Software"));
    EXPECT_EQ(r.RootSection(), QStringLiteral("\\Software\\"));
    r.SetRootSection(QStringLiteral("\\Software\\"));
    EXPECT_EQ(r.RootSection(), QStringLiteral("\\Software\\"));
    r.SetRootSection(QString());
    EXPECT_EQ(r.RootSection(), QString());
}

TEST_F(KsRegistryTest, SectionRulesKeepClearOrReplace)
{
    // An empty argument keeps the current section, the word empty clears it, and anything else
    // replaces it.
    reg.SetSectionWithRules(QString());
    EXPECT_EQ(reg.Section(), QStringLiteral("Section"));
    reg.SetSectionWithRules(QStringLiteral("empty"));
    EXPECT_EQ(reg.Section(), QString());
    reg.SetSectionWithRules(QStringLiteral("Other"));
    EXPECT_EQ(reg.Section(), QStringLiteral("Other"));
}

TEST_F(KsRegistryTest, TypedValuesRoundTripInTheirStoredForm)
{
    const TDateTime when = ComposeDateTime(EncodeDate(2024, 3, 5), EncodeTime(14, 7, 9, 250));
    reg.WriteInteger(QStringLiteral("Int"), -5);
    reg.WriteString(QStringLiteral("Str"), QStringLiteral("Улмар"));
    reg.WriteExpandString(QStringLiteral("Exp"), QStringLiteral("%HOME%"));
    reg.WriteBool(QStringLiteral("Bool"), true);
    reg.WriteFloat(QStringLiteral("Float"), 2.5);
    reg.WriteDateTime(QStringLiteral("When"), when);
    reg.WriteCurrency(QStringLiteral("Money"), 123456789); // 12 345.6789
    reg.WriteBinaryData(QStringLiteral("Bin"), QByteArray("\x01\x02", 2));

    // Value names match without regard to case, as int and STR show.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("int")), -5);
    EXPECT_EQ(reg.ReadString(QStringLiteral("STR")), QStringLiteral("Улмар"));
    // An expand string comes back through ReadString unexpanded.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Exp")), QStringLiteral("%HOME%"));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Bool")));
    EXPECT_EQ(reg.ReadFloat(QStringLiteral("Float")), 2.5);
    EXPECT_EQ(reg.ReadDateTime(QStringLiteral("When")), when);
    EXPECT_EQ(reg.ReadCurrency(QStringLiteral("Money")), 123456789);
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Bin")), QByteArray("\x01\x02", 2));

    TRegistryStore &store = RegistryStore(THive::CurrentUser);
    const QString key = QStringLiteral("Software\\Trevan\\Test\\Section");
    // In the store a bool is held as integer 1, while a float and a currency are each held as an
    // 8-byte binary value.
    EXPECT_EQ(*store.ReadValue(key, QStringLiteral("Bool")), TRegValue::FromInteger(1));
    EXPECT_EQ(*store.ReadValue(key, QStringLiteral("Float")),
        TRegValue::FromBinary(QByteArray("\x00\x00\x00\x00\x00\x00\x04\x40", 8)));
    EXPECT_EQ(*store.ReadValue(key, QStringLiteral("Money")),
        TRegValue::FromBinary(QByteArray("\x15\xCD\x5B\x07\x00\x00\x00\x00", 8)));
}

TEST_F(KsRegistryTest, ReadsWithDefaultFallBackOnlyForMissingValues)
{
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Missing"), 7), 7);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("Missing"), false));
    // NAN needs isnan, because NaN never compares equal to itself.
    EXPECT_TRUE(std::isnan(reg.ReadFloat(QStringLiteral("Missing"), NAN)));
    // The default applies only to an absent value; a stored 0 is returned even with default 7.
    reg.WriteInteger(QStringLiteral("Zero"), 0);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Zero"), 7), 0);
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("zero")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Missing")));
}

TEST_F(KsRegistryTest, StrictReadOfAMissingValueNamesHivePathAndValue)
{
    // With no default a missing value throws a plain Exception, not ERegistryException, and its
    // text names the value, the hive and the full key path.
    try {
        reg.ReadInteger(QStringLiteral("UpdateKind"));
        FAIL() << "a missing value was read";
    } catch (const Exception &e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("Exception"));
        EXPECT_EQ(e.Message(),
            QStringLiteral("Parameter UpdateKind not found in the registry, the path: "
                           "HKEY_CURRENT_USER\\Software\\Trevan\\Test\\Section"));
    }
}

TEST_F(KsRegistryTest, ValueOfAnotherKindIsATypeError)
{
    reg.WriteString(QStringLiteral("Kind"), QStringLiteral("3"));
    // A value of another kind throws ERegistryException even when a default is given; a default
    // covers only an absent value.
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Kind")), ERegistryException);
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Kind"), 1), ERegistryException);
    reg.WriteInteger(QStringLiteral("Number"), 3);
    EXPECT_THROW(reg.ReadString(QStringLiteral("Number")), ERegistryException);
    EXPECT_THROW(reg.ReadFloat(QStringLiteral("Number")), ERegistryException);
}

TEST_F(KsRegistryTest, ReadAccessOpensButDoesNotWrite)
{
    // With read access the key still opens, but the write throws and leaves no value behind.
    reg.SetTypeAccess(tKEY_READ);
    EXPECT_THROW(reg.WriteInteger(QStringLiteral("X"), 1), ERegistryException);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("X")));
}

TEST_F(KsRegistryTest, KeyThatCannotBeOpenedGivesThePathText)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray saved = qgetenv("ULMAR_REGISTRY_DIR");
    qputenv("ULMAR_REGISTRY_DIR", blocker.fileName().toLocal8Bit()); // no hive can be created below a file
    reg.SetTypeSection(tHKEY_LOCAL_MACHINE);
    try {
        // The message names the hive and the full key path.
        reg.Open();
        ADD_FAILURE() << "the key was opened";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Impossible to open section in the registry, the path:  "
                           "HKEY_LOCAL_MACHINE\\Software\\Trevan\\Test\\Section"));
    }
    // Restores the variable so later tests find the registry where they expect it.
    qputenv("ULMAR_REGISTRY_DIR", saved);
}

TEST_F(KsRegistryTest, DeleteKeyRemovesTheSectionAndDeleteValueOneValue)
{
    reg.WriteInteger(QStringLiteral("A"), 1);
    reg.WriteInteger(QStringLiteral("B"), 2);
    // DeleteValue matches the name without regard to case and removes only that one value.
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("a")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("A")));
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("B")));
    EXPECT_TRUE(reg.DeleteKey());
    // DeleteKey removes the section key itself; the test checks this directly in the store.
    EXPECT_FALSE(RegistryStore(THive::CurrentUser).KeyExists(QStringLiteral("Software\\Trevan\\Test\\Section")));
}

} // namespace
