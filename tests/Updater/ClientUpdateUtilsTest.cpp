/*
 * Tests the client updater against real files in temporary folders. It covers updating a client
 * folder from a share by resource masks, and the transaction that stages files as .~new, moves old
 * ones aside as .~del, then commits or rolls back. It also covers signature checks on program
 * files, the name and path helpers, the external signing tool, and an update process that is
 * killed again and again. The helpers write files with chosen times, read them back with a
 * "<missing>" marker, and list the staging leftovers that every test expects to be gone.
 */
#include "ClientUpdateUtils.h"

#include "KsFileUtils.h"
#include "QtPrinters.h"
#include "ScriptedPresenter.h"
#include "Updater_Params.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <openssl/evp.h>

using namespace Zelkan;

namespace {

// Creates any missing parent folders, replaces the content and, when a valid time is given, sets
// the modification time, so two files can be made to compare equal.
void write(const QString &path, const QByteArray &content, const QDateTime &time = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.flush(); // before the time is set, or closing would touch it again
    if (time.isValid())
        file.setFileTime(time, QFileDevice::FileModificationTime);
}

// A missing or unreadable file reads as the marker "<missing>", which no test content equals.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lists files and folders directly in the folder, not below it, whose names end in .~new or .~del.
QStringList leftovers(const QString &folder)
{
    QStringList found;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.fileName().endsWith(QLatin1String(".~new")) || info.fileName().endsWith(QLatin1String(".~del")))
            found << info.fileName();
    }
    return found;
}

// A share and a client folder with the resource description of a client of three files.
class ShareUpdateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The server library must be on the share; the client holds the same one.
        write(share + "/servintf.dll", "library", stamp);
        write(client + "/servintf.dll", "library", stamp);
        // One resource, CLIENT, covering *.INI and *.DLL at the top level and DOC\*.TXT one level
        // down.
        description = LoadFromXML(QStringLiteral("<R><RESOURCE><RESOURCE NAME=\"CLIENT\"><ITEM><ITEM PATH=\"*.INI\"/>"
                                                 "<ITEM PATH=\"DOC\\*.TXT\"/><ITEM PATH=\"*.DLL\"/></ITEM></RESOURCE>"
                                                 "</RESOURCE></R>"),
            true);
    }

    QTemporaryDir dir;
    QString share = dir.filePath("share");
    QString client = dir.filePath("client");
    // A fixed time, given to files that must count as unchanged.
    QDateTime stamp = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    TXMLElement description;
};

TEST_F(ShareUpdateTest, CopiesChangedDeletesMissingAndKeepsEqualFiles)
{
    // Covers each case: a name that differs only in case is replaced, an equal file with the same
    // time stays, a new file is added, a file missing on the share is deleted, a leftover .~del is
    // cleaned up, and a file outside every mask is left alone.
    write(share + "/Client.ini", "new ini content");
    write(client + "/client.INI", "old ini");
    write(share + "/doc/a.txt", "same", stamp);
    write(client + "/doc/a.txt", "same", stamp);
    write(share + "/doc/new.TXT", "brand new", stamp);
    write(client + "/doc/gone.txt", "old");
    write(client + "/doc/gone.txt.~del", "leftover of an earlier update");
    write(client + "/other.bin", "not covered by any mask");

    ASSERT_TRUE(ShareHasChanges({ "CLIENT" }, description, client, share));
    const QDateTime before = QFileInfo(client + "/doc/a.txt").lastModified();
    UpdateFromShare({ "CLIENT" }, description, client, share);

    EXPECT_EQ(read(client + "/client.INI"), "new ini content");
    EXPECT_EQ(read(client + "/doc/new.TXT"), "brand new");
    EXPECT_EQ(QFileInfo(client + "/doc/new.TXT").lastModified(), stamp) << "the copy keeps the share's time";
    EXPECT_FALSE(QFile::exists(client + "/doc/gone.txt"));
    EXPECT_EQ(QFileInfo(client + "/doc/a.txt").lastModified(), before) << "an equal file is not copied";
    EXPECT_EQ(read(client + "/other.bin"), "not covered by any mask");
    EXPECT_TRUE(leftovers(client).isEmpty());
    EXPECT_TRUE(leftovers(client + "/doc").isEmpty());
    EXPECT_FALSE(ShareHasChanges({ "CLIENT" }, description, client, share)) << "a second run finds nothing to do";
}

TEST_F(ShareUpdateTest, ProgressWindowShowsEveryCopyAndDeletion)
{
    write(share + "/a.ini", "new content of a");
    write(client + "/gone.ini", "old");
    ScriptedPresenter presenter;
    // The global switch is turned off right afterwards so that later tests run without the
    // progress window.
    ShowUpdateProgress = true;
    UpdateFromShare({ "CLIENT" }, description, client, share);
    ShowUpdateProgress = false;
    // One copy and one deletion give the maximum of 2; servintf.dll is equal on both sides and is
    // not counted.
    EXPECT_EQ(presenter.UpdateProgress(),
        QStringList({ "Обновление файлов программы", "Процесс обновления..", "maximum 2", "Копируется файл: a.ini",
            "Удаляется файл: gone.ini" }));
    EXPECT_EQ(UpdateProgressForm(), nullptr) << "the window goes with the update";
}

TEST_F(ShareUpdateTest, ShareWithoutTheServerLibraryIsRefusedBeforeAnyChange)
{
    // Without the server library on the share, the update must fail before it touches the client;
    // a share path that does not exist fails with a different message.
    QFile::remove(share + "/servintf.dll");
    write(share + "/x.ini", "new");
    write(client + "/x.ini", "old");
    try {
        UpdateFromShare({ "CLIENT" }, description, client, share);
        FAIL() << "updated";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Msg(),
            QStringLiteral("Папка: ") + NormalizeFileName(share) + QStringLiteral(" не содержит необходимых файлов."));
    }
    EXPECT_EQ(read(client + "/x.ini"), "old");
    try {
        ShareHasChanges({ "CLIENT" }, description, client, dir.filePath("nowhere"));
        FAIL() << "checked";
    } catch (const ENError &e) {
        EXPECT_TRUE(e.Msg().startsWith(QStringLiteral("Указанный путь: "))) << e.Msg().toStdString();
    }
}

TEST_F(ShareUpdateTest, FileThatCannotBeMovedAsideRollsEverythingBack)
{
    write(share + "/a.ini", "new content of a");
    write(client + "/a.ini", "old a");
    write(share + "/b.ini", "new content of b");
    write(client + "/b.ini", "old b");
    // A folder standing at b.ini's backup name makes moving b.ini aside fail.
    write(client + "/b.ini.~del/blocker", "a folder where the backup should go");
    try {
        UpdateFromShare({ "CLIENT" }, description, client, share);
        FAIL() << "updated";
    } catch (const ENError &e) {
        EXPECT_EQ(e.Msg(),
            QStringLiteral("Не удалось обновить файл: ") + NormalizeFileName(client) + QStringLiteral("\\b.ini"));
    }
    // a.ini holds its old content again, whatever step it had reached.
    EXPECT_EQ(read(client + "/a.ini"), "old a");
    EXPECT_EQ(read(client + "/b.ini"), "old b");
    EXPECT_EQ(leftovers(client), QStringList { "b.ini.~del" }) << "only the blocking folder of the test";
}

// Raw Ed25519 keys are 32 bytes, so the fixed buffer fits both kinds of key.
QByteArray rawKey(EVP_PKEY *key, bool isPrivate)
{
    size_t size = 32;
    QByteArray raw(32, '\0');
    if (isPrivate)
        EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char *>(raw.data()), &size);
    else
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &size);
    return raw;
}

QByteArray sign(EVP_PKEY *key, const QByteArray &data)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t size = 64;
    QByteArray signature(64, '\0');
    // Ed25519 signs in one shot with no separate digest, hence the null digest and EVP_DigestSign;
    // its signatures are 64 bytes.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &size,
        reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    EVP_MD_CTX_free(ctx);
    return signature;
}

TEST(UpdaterTransaction, ProgramFilesMustCarryATrustedSignatureBeforeAnythingMoves)
{
    QTemporaryDir dir;
    const QString folder = NormalizeFileName(dir.path());
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    ASSERT_NE(key, nullptr);
    // The literal is split so that the hex escape \x7F stops before E and F, which are hex digits
    // too.
    const QByteArray program = "\x7F"
                               "ELF new program";
    write(dir.filePath("dorvane"), "old program");
    write(dir.filePath("readme.txt"), "old text");

    // One attempt moves each old file aside, stages its new content and records both steps with
    // the transaction. It adds the signature as a staged file when one is given, then commits. On
    // failure it rolls back and returns the message; on success it returns an empty string.
    const auto attempt = [&](const QByteArray &signature, const QList<QByteArray> &keys) {
        TUpdaterTransaction transaction;
        transaction.SetTrustedKeys(keys);
        for (const char *name : { "dorvane", "readme.txt" }) {
            const QString file = folder + "\\" + name;
            MoveAside(file);
            transaction.Record(file + ".~del", TUpdaterTransaction::ckBackup);
            write(dir.filePath(QString::fromLatin1(name) + ".~new"),
                name == QByteArray("dorvane") ? program : "new text");
            transaction.Record(file + ".~new", TUpdaterTransaction::ckNew);
        }
        if (!signature.isEmpty()) {
            write(dir.filePath("dorvane.sig.~new"), signature);
            transaction.Record(folder + "\\dorvane.sig.~new", TUpdaterTransaction::ckNew);
        }
        try {
            transaction.CommitChanges();
            return QString();
        } catch (const ENError &e) {
            transaction.RollbackChanges();
            return e.Msg();
        }
    };

    const QByteArray publicKey = rawKey(key, false);
    const QString refused
        = QStringLiteral("Файл ") + folder + QStringLiteral("\\dorvane не прошёл проверку подлинности");
    // The three refusals are no signature, no trusted key, and a signature over other bytes; every
    // rollback must leave the old files in place and no staged or backup files behind.
    EXPECT_EQ(attempt(QByteArray(), { publicKey }), refused) << "no signature";
    EXPECT_EQ(attempt(sign(key, program), {}), refused) << "no trusted key";
    EXPECT_EQ(attempt(sign(key, "other content"), { publicKey }), refused) << "a signature of other bytes";
    EXPECT_EQ(read(dir.filePath("dorvane")), "old program");
    EXPECT_EQ(read(dir.filePath("readme.txt")), "old text") << "nothing moved";
    EXPECT_TRUE(leftovers(dir.path()).isEmpty()) << leftovers(dir.path()).join(' ').toStdString();

    // readme.txt carries no signature in any attempt, yet it is replaced once the program's
    // signature checks out.
    EXPECT_EQ(attempt(sign(key, program), { publicKey }), QString());
    EXPECT_EQ(read(dir.filePath("dorvane")), program);
    EXPECT_EQ(read(dir.filePath("readme.txt")), "new text");
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
    EVP_PKEY_free(key);
}

TEST(UpdaterTransaction, CommitFailingAtItsSecondFileRestoresTheFirst)
{
    QTemporaryDir dir;
    const QString folder = NormalizeFileName(dir.path());
    TUpdaterTransaction transaction;
    for (const char *name : { "a.ini", "b.ini" }) {
        write(dir.filePath(name), QByteArray("old ") + name);
        MoveAside(folder + "\\" + name);
        transaction.Record(folder + "\\" + name + ".~del", TUpdaterTransaction::ckBackup);
        write(dir.filePath(QString::fromLatin1(name) + ".~new"), QByteArray("new ") + name);
        transaction.Record(folder + "\\" + name + ".~new", TUpdaterTransaction::ckNew);
    }
    QFile::remove(dir.filePath("b.ini.~new")); // the second rename of the commit fails
    EXPECT_THROW(transaction.CommitChanges(), ENError);
    // Rollback must restore a.ini as well, whose rename came before the failure.
    transaction.RollbackChanges();
    EXPECT_EQ(read(dir.filePath("a.ini")), "old a.ini");
    EXPECT_EQ(read(dir.filePath("b.ini")), "old b.ini");
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST(ClientUpdateUtils, NamesThatWouldLeaveTheClientFolderAreRefused)
{
    // Parent references, a drive, a UNC path and the empty name are refused; double dots inside a
    // name and a leading separator are not.
    for (const char *name : { "..\\x.dll", "a/../../x", "C:\\x", "\\\\server\\share\\x", "" })
        EXPECT_THROW(CheckRelativeName(QString::fromLatin1(name)), ENError) << name;
    EXPECT_NO_THROW(CheckRelativeName(QStringLiteral("\\doc\\a.txt"))) << "a leading separator is still relative";
    EXPECT_NO_THROW(CheckRelativeName(QStringLiteral("/etc/passwd"))) << "taken below the client folder";
    EXPECT_NO_THROW(CheckRelativeName(QStringLiteral("doc/a..txt")));
}

TEST(ClientUpdateUtils, FirstAccessiblePathSkipsEmptyAndMissingPartsAndKeepsQuotedBlanks)
{
    QTemporaryDir dir;
    const QString spaced = dir.filePath("with blank");
    QDir().mkpath(spaced);
    // Parts are split at semicolons and trimmed, empty and missing ones are skipped, and quotes
    // keep a blank inside a path; with true, a failed search throws instead of returning empty.
    EXPECT_EQ(
        FirstAccessiblePath(QStringLiteral(" ; %1 ; \"%2\" ").arg(dir.filePath("missing"), spaced), false), spaced);
    EXPECT_EQ(FirstAccessiblePath(QStringLiteral(";  %1  ;").arg(dir.path()), false), dir.path());
    EXPECT_EQ(FirstAccessiblePath(dir.filePath("missing"), false), QString());
    EXPECT_THROW(FirstAccessiblePath(dir.filePath("missing"), true), ENError);
}

TEST(ClientUpdateUtils, SearchMaskMatchesEachPartWithoutCaseAndIncludesHiddenFiles)
{
    QTemporaryDir dir;
    write(dir.filePath("Lib/a.OCX"), "1");
    write(dir.filePath("lib/.hidden.ocx"), "2");
    write(dir.filePath("lib/sub/b.ocx"), "3");
    write(dir.filePath("c.ocx"), "4");
    TFileList list;
    // The mask parts LIB and *.ocx match folder and file names without case, so both lib folders
    // count and hidden files are included, while nothing deeper down or at the top level matches.
    SearchMask(list, NormalizeFileName(dir.path()), QString(), 0, { "LIB", "*.ocx" });
    QStringList names;
    for (const TFileEntry &entry : list.Entries())
        names << entry.Name;
    EXPECT_EQ(names, QStringList({ "lib\\.hidden.ocx", "Lib\\a.OCX" }));
}

} // namespace

namespace {

TEST(SignTool, SignaturesItWritesVerifyWithItsPublicKeyOnly)
{
    QTemporaryDir dir;
    // Runs the signing tool and counts it as a success only when it exits with 0 within 30
    // seconds.
    const auto run = [](const QStringList &args) {
        QProcess process;
        process.start(QStringLiteral(SIGNTOOL_PATH), args);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    };
    ASSERT_TRUE(run({ "keygen", dir.filePath("k.key"), dir.filePath("k.pub") }));
    write(dir.filePath("dorvane"),
        "\x7F"
        "ELF program");
    ASSERT_TRUE(run({ "sign", dir.filePath("k.key"), dir.filePath("dorvane") }));
    QFile pub(dir.filePath("k.pub"));
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    // The public key file holds the key as base64 text.
    const QByteArray key = QByteArray::fromBase64(pub.readAll().trimmed());
    EXPECT_TRUE(VerifySignature(read(dir.filePath("dorvane")), read(dir.filePath("dorvane.sig")), { key }));
    EXPECT_FALSE(VerifySignature("\x7F"
                                 "ELF other",
        read(dir.filePath("dorvane.sig")), { key }));
    QFile demo(QStringLiteral(DEMO_KEY_PATH));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    // A signature from the freshly made key must not verify with the demo key.
    EXPECT_FALSE(VerifySignature(read(dir.filePath("dorvane")), read(dir.filePath("dorvane.sig")),
        { QByteArray::fromBase64(demo.readAll().trimmed()) }));
}

} // namespace

namespace {

// An update killed at random moments, again and again, and then let finish: in between no
// file is lost, and in the end every file holds the new content with no leftovers.
TEST(InterruptedUpdate, KilledAtRandomMomentsLosesNoFile)
{
    QTemporaryDir dir;
    const QString share = dir.filePath("share");
    const QString client = dir.filePath("client");
    write(share + "/servintf.dll", "library");
    constexpr int kFiles = 300;
    // Every third file, starting with f0, sits in sub/; new content grows by 37 bytes per index,
    // so f299 carries 11063 extra bytes.
    const auto name
        = [](int i) { return QStringLiteral("%1f%2.dat").arg(i % 3 ? QString() : QStringLiteral("sub/")).arg(i); };
    for (int i = 0; i < kFiles; ++i) {
        write(share + "/" + name(i), QByteArray("new content ") + QByteArray::number(i) + QByteArray(i * 37, 'n'));
        write(client + "/" + name(i), QByteArray("old ") + QByteArray::number(i));
    }
    write(client + "/stale.dat", "not on the share any more");
    // Between runs each file must hold either the whole old content or the whole new content.
    const auto oldOrNew = [&](int i) {
        QByteArray content = read(client + "/" + name(i));
        if (content == "<missing>")
            content = read(client + "/" + name(i) + ".~del"); // aside: the next run restores it
        return content.startsWith("old ") || content.startsWith("new content ");
    };

    // A fixed seed makes the kill moments, 0 to 79 ms after start, the same on every run.
    std::srand(12345);
    for (int round = 0; round < 8; ++round) {
        QProcess runner;
        runner.start(QStringLiteral(UPDATE_RUNNER_PATH), { client, share });
        ASSERT_TRUE(runner.waitForStarted());
        QThread::msleep(std::rand() % 80);
        runner.kill();
        runner.waitForFinished();
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(oldOrNew(i)) << "round " << round << ": " << name(i).toStdString();
    }
    // A final uninterrupted run must finish within a minute, match the share byte for byte, remove
    // stale.dat and leave no staging leftovers.
    QProcess last;
    last.start(QStringLiteral(UPDATE_RUNNER_PATH), { client, share });
    ASSERT_TRUE(last.waitForFinished(60000));
    ASSERT_EQ(last.exitCode(), 0) << last.readAllStandardError().toStdString();
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(read(client + "/" + name(i)), read(share + "/" + name(i))) << name(i).toStdString();
    EXPECT_FALSE(QFile::exists(client + "/stale.dat"));
    EXPECT_TRUE(leftovers(client).isEmpty() && leftovers(client + "/sub").isEmpty());
}

} // namespace
