/*
 * Checks TRegistryStore, a tree of keys and typed values kept in one file. Keys are backslash
 * paths whose names compare without case but keep the spelling they were written with. Values are
 * read, written, listed and deleted per key, and whole subtrees can be copied or deleted. The
 * fixture gives each test a fresh temporary directory and file name, and a store reopened on the
 * same file sees what an earlier one wrote.
 */
#include "RegistryStore.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace Zelkan;

namespace {

class RegistryStoreTest : public testing::Test
{
protected:
    // QTemporaryDir removes the directory and its contents when the fixture is destroyed, so tests
    // never share a file.
    QTemporaryDir dir;
    // Initialised after dir because dir is declared first, so the path lies inside the new
    // directory.
    QString fileName = dir.filePath(QStringLiteral("hive.db"));
};

TEST_F(RegistryStoreTest, NamesCompareWithoutCaseAndKeepTheirSpelling)
{
    TRegistryStore store(fileName);
    // Leading and trailing backslashes are ignored, and the later lookups in other cases find the
    // same key and value.
    store.WriteValue(QStringLiteral("\\Software\\Trevan\\Бюджет\\"), QStringLiteral("Путь"),
        TRegValue::FromString(QStringLiteral("a")));
    EXPECT_TRUE(store.KeyExists(QStringLiteral("software\\TREVAN\\бюджет")));
    EXPECT_EQ(
        store.ReadValue(QStringLiteral("SOFTWARE\\trevan\\БЮДЖЕТ"), QStringLiteral("путь"))->Text, QStringLiteral("a"));
    EXPECT_EQ(store.SubKeyNames(QStringLiteral("software")), QStringList { QStringLiteral("Trevan") });
    // Writing "ПУТЬ" replaces the value written as "Путь" instead of adding a second one.
    store.WriteValue(
        QStringLiteral("Software\\Trevan\\Бюджет"), QStringLiteral("ПУТЬ"), TRegValue::FromString(QStringLiteral("b")));
    const auto values = store.Values(QStringLiteral("Software\\Trevan\\Бюджет"));
    ASSERT_EQ(values.size(), 1) << "the same name in another case is the same value";
    EXPECT_EQ(values.first().second.Text, QStringLiteral("b"));
}

TEST_F(RegistryStoreTest, EveryValueKindRoundTripsThroughTheFile)
{
    const QList<std::pair<QString, TRegValue>> written {
        { QStringLiteral(""), TRegValue::FromString(QStringLiteral("default")) },
        { QStringLiteral("Bin"), TRegValue::FromBinary(QByteArray("\x00\xFF\x10", 3)) },
        { QStringLiteral("Empty"), TRegValue::FromBinary({}) },
        { QStringLiteral("Expand"), TRegValue::FromExpandString(QStringLiteral("%HOME%\\x")) },
        { QStringLiteral("Int"), TRegValue::FromInteger(-2147483647 - 1) },
        { QStringLiteral("Text"), TRegValue::FromString(QStringLiteral("Ёлка\r\n\"q\"")) },
    };
    {
        TRegistryStore store(fileName);
        for (const auto &[name, value] : written)
            store.WriteValue(QStringLiteral("K"), name, value);
    }
    // The first store is destroyed before reopening, so each value kind must come back from the
    // file itself.
    TRegistryStore reopened(fileName);
    EXPECT_EQ(reopened.Values(QStringLiteral("K")), written);
}

TEST_F(RegistryStoreTest, DeleteKeyTakesItsSubtreeButNotKeysThatOnlyShareAPrefix)
{
    TRegistryStore store(fileName);
    store.WriteValue(QStringLiteral("A\\B\\C"), QStringLiteral("v"), TRegValue::FromInteger(1));
    store.WriteValue(QStringLiteral("A\\B"), QStringLiteral("v"), TRegValue::FromInteger(2));
    store.WriteValue(QStringLiteral("A\\BC"), QStringLiteral("v"), TRegValue::FromInteger(3));
    // Deleting A\B also removes A\B\C but leaves A\BC, which only shares a prefix. A second delete
    // reports false, and the empty path, the root, cannot be deleted.
    EXPECT_TRUE(store.DeleteKey(QStringLiteral("a\\b")));
    EXPECT_FALSE(store.KeyExists(QStringLiteral("A\\B\\C")));
    EXPECT_FALSE(store.ReadValue(QStringLiteral("A\\B\\C"), QStringLiteral("v")));
    EXPECT_EQ(store.ReadValue(QStringLiteral("A\\BC"), QStringLiteral("v"))->Integer, 3);
    EXPECT_FALSE(store.DeleteKey(QStringLiteral("A\\B")));
    EXPECT_FALSE(store.DeleteKey(QString())) << "the hive's root stays";
    // Value names compare without case here too, and deleting twice gives true, then false.
    EXPECT_TRUE(store.DeleteValue(QStringLiteral("A\\BC"), QStringLiteral("V")));
    EXPECT_FALSE(store.DeleteValue(QStringLiteral("A\\BC"), QStringLiteral("V")));
}

TEST_F(RegistryStoreTest, CopyKeyTakesValuesAndSubkeysAndLeavesTheSource)
{
    TRegistryStore store(fileName);
    store.WriteValue(QStringLiteral("Trevan\\ULMAR2\\2.0"), QStringLiteral("Top"), TRegValue::FromInteger(1));
    store.WriteValue(
        QStringLiteral("Trevan\\ULMAR2\\2.0\\Forms\\Main"), QStringLiteral("Left"), TRegValue::FromInteger(10));
    store.WriteValue(QStringLiteral("Trevan\\ULMAR2\\2.1"), QStringLiteral("Top"), TRegValue::FromInteger(5));
    // Copying onto an existing key overwrites its matching values and adds the source's subkeys,
    // while the source keeps its own.
    store.CopyKey(QStringLiteral("trevan\\ulmar2\\2.0"), QStringLiteral("Trevan\\ULMAR2\\2.1"));
    EXPECT_EQ(store.ReadValue(QStringLiteral("Trevan\\ULMAR2\\2.1"), QStringLiteral("Top"))->Integer, 1);
    EXPECT_EQ(store.ReadValue(QStringLiteral("Trevan\\ULMAR2\\2.1\\Forms\\Main"), QStringLiteral("Left"))->Integer, 10);
    EXPECT_EQ(store.SubKeyNames(QStringLiteral("Trevan\\ULMAR2\\2.1\\Forms")), QStringList { QStringLiteral("Main") });
    EXPECT_EQ(store.ReadValue(QStringLiteral("Trevan\\ULMAR2\\2.0\\Forms\\Main"), QStringLiteral("Left"))->Integer, 10);
}

TEST_F(RegistryStoreTest, DamagedFileGivesAClearErrorAndIsLeftAsItWas)
{
    // A file of 4096 "x" bytes is not a valid hive.
    const QByteArray garbage(4096, 'x');
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    try {
        TRegistryStore store(fileName);
        FAIL() << "a damaged file was opened";
    } catch (const Exception &e) {
        // The error must name the file and call it damaged, and afterwards the file's bytes must
        // be unchanged.
        EXPECT_TRUE(e.Message().contains(fileName)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("damaged"))) << e.Message().toStdString();
    }
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
}

TEST_F(RegistryStoreTest, HiveThatCannotBeCreatedReadsEmptyAndRefusesWrites)
{
    // A plain file sits where a directory is needed, so the hive cannot be created. The store then
    // reports itself not writable, reads as empty and raises on writes.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TRegistryStore store(dir.filePath(QStringLiteral("file/hive.db")));
    EXPECT_FALSE(store.IsWritable());
    EXPECT_FALSE(store.KeyExists(QStringLiteral("Software")));
    EXPECT_TRUE(store.Values(QStringLiteral("Software")).isEmpty());
    EXPECT_THROW(
        store.WriteValue(QStringLiteral("Software"), QStringLiteral("v"), TRegValue::FromInteger(1)), Exception);
}

} // namespace
