/*
 * Tests the registry command-line tool by running it as a child process. The results are checked
 * through RegistryStore on the current-user hive. TestMain points that hive at a temporary folder
 * through an environment variable. The tests cover add, export, delete, import and query, plus
 * exit codes and error messages. TearDown deletes the Software key so each test starts from an
 * empty tree.
 */
#include "RegistryStore.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Zelkan;

namespace {

struct ToolRun
{
    int Code = -1;
    QString Out;
    QString Err;
};

// Waits up to 30 seconds for the tool and reads both of its output streams as UTF-8.
ToolRun regtool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(REGTOOL_PATH), args);
    EXPECT_TRUE(process.waitForFinished(30000));
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

class RegToolTest : public testing::Test
{
protected:
    // Every test writes only below Software, so deleting that key undoes anything a test or a
    // failed tool run left behind.
    void TearDown() override { RegistryStore(THive::CurrentUser).DeleteKey(QStringLiteral("Software")); }
    QTemporaryDir dir;
};

TEST_F(RegToolTest, EveryValueTypeRoundTripsThroughExportAndImport)
{
    const QString key = QStringLiteral("HKCU\\Software\\Trevan\\ULMAR2\\Updater");
    // Covers a string with quotes and Cyrillic text, the largest DWORD, an expandable string,
    // binary data in a subkey, and a key with no values.
    const QList<QStringList> adds {
        { key, "/v", "Path", "/t", "REG_SZ", "/d", "C:\\Share \"общая\"" },
        { key, "/v", "UpdateKind", "/t", "REG_DWORD", "/d", "0xFFFFFFFF" },
        { key, "/v", "Home", "/t", "REG_EXPAND_SZ", "/d", "%HOME%\\bin" },
        { key + "\\Keys", "/v", "Blob", "/t", "REG_BINARY", "/d", "00ff10" },
        { key + "\\Empty" },
    };
    for (const QStringList &args : adds)
        ASSERT_EQ(regtool(QStringList { "add" } + args).Code, 0) << args.join(' ').toStdString();

    const QString file = dir.filePath(QStringLiteral("export.reg"));
    ASSERT_EQ(regtool({ "export", "HKCU\\Software\\Trevan", file }).Code, 0);
    TRegistryStore &store = RegistryStore(THive::CurrentUser);
    const auto before = store.Values(QStringLiteral("Software\\Trevan\\ULMAR2\\Updater"));
    // Three values: Path, UpdateKind and Home; Blob sits in the Keys subkey.
    ASSERT_EQ(before.size(), 3);

    // Deleting the whole tree first proves that everything checked below comes back from the
    // exported file.
    ASSERT_EQ(regtool({ "delete", "HKCU\\Software\\Trevan" }).Code, 0);
    ASSERT_FALSE(store.KeyExists(QStringLiteral("Software\\Trevan")));
    const ToolRun imported = regtool({ "import", file });
    ASSERT_EQ(imported.Code, 0) << imported.Err.toStdString();

    EXPECT_EQ(store.Values(QStringLiteral("Software\\Trevan\\ULMAR2\\Updater")), before);
    EXPECT_EQ(*store.ReadValue(QStringLiteral("Software\\Trevan\\ULMAR2\\Updater\\Keys"), QStringLiteral("Blob")),
        TRegValue::FromBinary(QByteArray("\x00\xff\x10", 3)));
    EXPECT_TRUE(store.KeyExists(QStringLiteral("Software\\Trevan\\ULMAR2\\Updater\\Empty")));
    // 0xFFFFFFFF is stored as a signed 32-bit Integer, so it reads back as -1.
    EXPECT_EQ(
        store.ReadValue(QStringLiteral("Software\\Trevan\\ULMAR2\\Updater"), QStringLiteral("UpdateKind"))->Integer,
        -1);
}

TEST_F(RegToolTest, QueryPrintsValuesAndSubkeys)
{
    ASSERT_EQ(regtool({ "add", "HKCU\\Software\\T", "/v", "N", "/t", "REG_DWORD", "/d", "26" }).Code, 0);
    ASSERT_EQ(regtool({ "add", "HKCU\\Software\\T\\Sub" }).Code, 0);
    const ToolRun all = regtool({ "query", "HKCU\\Software\\T" });
    EXPECT_EQ(all.Code, 0);
    // The expected layout is: key path, then each value indented four spaces with name, type and
    // data (DWORD 26 shown as 0x1a), then a blank line and each subkey path.
    EXPECT_EQ(all.Out,
        QStringLiteral("HKEY_CURRENT_USER\\Software\\T\n    N    REG_DWORD    0x1a\n\n"
                       "HKEY_CURRENT_USER\\Software\\T\\Sub\n"));
    // The value name is given as lower-case "n" and still finds N.
    const ToolRun one = regtool({ "query", "HKCU\\Software\\T", "/v", "n" });
    EXPECT_EQ(one.Code, 0);
    EXPECT_TRUE(one.Out.contains(QStringLiteral("N    REG_DWORD    0x1a")));
}

TEST_F(RegToolTest, MissingKeysAndBadArgumentsGiveAClearMessageAndExitCode)
{
    struct Case
    {
        QStringList args;
        int code;
        const char *message;
    };
    // Exit code 1 means a missing key or file; 2 means a usage or value-format error.
    const QList<Case> cases {
        { { "query", "HKCU\\Software\\Missing" }, 1, "не найден" },
        { { "delete", "HKCU\\Software\\Missing" }, 1, "не найден" },
        { { "import", dir.filePath("missing.reg") }, 1, "Не удалось прочитать" },
        { {}, 2, "Не указана команда" },
        { { "frobnicate" }, 2, "Неизвестная команда" },
        { { "query", "HKXX\\Software" }, 2, "HKCU" },
        { { "add", "HKCU\\Software\\T", "/v", "N", "/t", "REG_DWORD", "/d", "ten" }, 2, "REG_DWORD" },
        { { "add", "HKCU\\Software\\T", "/v", "N", "/t", "REG_BINARY", "/d", "0g" }, 2, "REG_BINARY" },
        { { "add", "HKCU\\Software\\T", "/v", "N", "/t", "REG_MULTI_SZ", "/d", "x" }, 2, "Неизвестный тип" },
        { { "add", "HKCU\\Software\\T", "/v" }, 2, "не указано значение" },
    };
    for (const Case &c : cases) {
        const ToolRun run = regtool(c.args);
        EXPECT_EQ(run.Code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.message))) << run.Err.toStdString();
    }
    // If any refused add had written its key, Software\T would exist here.
    EXPECT_FALSE(RegistryStore(THive::CurrentUser).KeyExists(QStringLiteral("Software\\T")))
        << "a refused add writes nothing";
}

TEST_F(RegToolTest, ImportOfAFileWithABadLineWritesNothing)
{
    const QString file = dir.filePath(QStringLiteral("bad.reg"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("[HKCU\\Software\\T]\n\"A\"=dword:00000001\n\"B\"=qword:1\n");
    out.close();
    const ToolRun run = regtool({ "import", file });
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Строка 3"))) << run.Err.toStdString();
    EXPECT_FALSE(RegistryStore(THive::CurrentUser).KeyExists(QStringLiteral("Software\\T")));
}

TEST_F(RegToolTest, TwoProcessesWritingOneHiveAtOnceLoseNoValue)
{
    // Each process imports 150 distinct values into the same key, 300 in all.
    constexpr int kValues = 150;
    QList<QProcess *> writers;
    for (const char *prefix : { "A", "B" }) {
        QString text = QStringLiteral("[HKCU\\Software\\Shared]\n");
        // For i = 26 this writes "A26"=dword:0000001a.
        for (int i = 0; i < kValues; ++i)
            text += QStringLiteral("\"%1%2\"=dword:%3\n")
                        .arg(QLatin1String(prefix))
                        .arg(i)
                        .arg(i, 8, 16, QLatin1Char('0'));
        const QString file = dir.filePath(QStringLiteral("%1.reg").arg(QLatin1String(prefix)));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        out.close();
        auto *process = new QProcess;
        process->start(QStringLiteral(REGTOOL_PATH), { QStringLiteral("import"), file });
        writers.append(process);
    }
    // Waits for both processes only after both have started, so their imports overlap.
    for (QProcess *process : writers) {
        EXPECT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        delete process;
    }
    const auto values = RegistryStore(THive::CurrentUser).Values(QStringLiteral("Software\\Shared"));
    // A value lost to a write race would show up as fewer than 300.
    EXPECT_EQ(values.size(), 2 * kValues);
}

} // namespace
