/*
 * Tests the server update path (checking for changes, downloading files in parts, rebuilding the
 * resource list) against a fake server interface installed in SetUp. The fixture's answer method
 * plays the server: compare_files returns the instructions string, get_file returns up to maxPart
 * bytes of the named entry in files from the requested offset and records that offset, and any
 * other action gets an empty reply. Tests fill files and instructions before calling the code
 * under test, or replace onExecXML with their own replies, then inspect the temporary client
 * folder on disk.
 */
#include "ServerUpdate.h"

#include "ClientUpdateUtils.h"
#include "FakeServIntf.h"
#include "KsFileUtils.h"
#include "QtPrinters.h"
#include "Updater_Params.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Zelkan;

namespace {

// A server with one file list to hand out, answering get_file in parts of at most
// `maxPart` bytes.
class ServerUpdateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fake = FakeServIntf::Install();
        // The lambda captures this, so answer reads instructions, files and maxPart at call time
        // and tests may change them after SetUp.
        fake->onExecXML = [this](const QString &text) { return answer(text); };
        description = LoadFromXML(DefaultResDescription(), true);
    }
    // Resets the server interface to null so no later test reaches this test's fake.
    void TearDown() override { SetServIntf(nullptr, false); }

    // Parses the request as XML and dispatches on its action attribute; the answer is always
    // wrapped in CLIENTUPDATE.
    QString answer(const QString &text)
    {
        const TXMLElement task = LoadFromXML(text, true);
        const QString action = task.Attribute(QStringLiteral("action"));
        if (action == QLatin1String("compare_files"))
            return instructions;
        if (action == QLatin1String("get_file")) {
            // The offset is recorded before slicing on every get_file request, so offsets lists
            // the requests in the order they were made.
            offsets << task.Attribute(QStringLiteral("offset")).toLongLong();
            const QByteArray part = files.value(task.Attribute(QStringLiteral("file_name")))
                                        .mid(task.Attribute(QStringLiteral("offset")).toLongLong(), maxPart);
            // A part is last when it reaches the end of the file: for 250000 bytes with maxPart
            // 100000 the part at 200000 holds 50000 bytes and 250000 >= 250000 ends it, and an
            // empty file ends at once because 0 + 0 >= 0.
            const bool last
                = offsets.last() + part.size() >= files.value(task.Attribute(QStringLiteral("file_name"))).size();
            return QStringLiteral(
                "<CLIENTUPDATE><FILE part_size=\"%1\" finished=\"%2\" time=\"2026-03-05T14:07:09.000\">%3</FILE>"
                "</CLIENTUPDATE>")
                .arg(part.size())
                .arg(last ? QStringLiteral("True") : QStringLiteral("0"))
                .arg(BytesToBase64(part));
        }
        // Actions other than compare_files and get_file get an empty reply.
        return QStringLiteral("<CLIENTUPDATE/>");
    }

    QByteArray read(const QString &name) const
    {
        QFile file(dir.filePath(name));
        // A missing file reads as the "<missing>" marker, so it can never compare equal to an
        // empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    std::shared_ptr<FakeServIntf> fake;
    QTemporaryDir dir;
    // Initialized from dir, which is declared above it; members are built in declaration order, so
    // the temporary folder already exists here.
    QString client = NormalizeFileName(dir.path());
    TXMLElement description;
    // By default the server asks for nothing, which NothingToDoChangesNothing relies on.
    QString instructions = QStringLiteral("<CLIENTUPDATE/>");
    QHash<QString, QByteArray> files;
    QList<qint64> offsets;
    qint64 maxPart = 100000;
};

TEST_F(ServerUpdateTest, FileArrivesInPartsFromEachOffsetWithTheServersTime)
{
    // 100000 is not a multiple of 251 (it leaves 102), so each part starts at a different point of
    // the byte cycle and a part written at the wrong offset changes the file.
    QByteArray big(250000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 251);
    files[QStringLiteral("\\doc\\big.ini")] = big;
    files[QStringLiteral("empty.ini")] = QByteArray();
    instructions
        = QStringLiteral("<R><FILE action=\"copy\" NAME=\"\\doc\\big.ini\"/><FILE action=\"copy\" NAME=\"empty.ini\"/>"
                         "<FILE action=\"delete\" NAME=\"never-there.ini\"/><FILE action=\"skip\" NAME=\"x\"/></R>");
    EXPECT_TRUE(ServerHasChanges({ "INI" }, description, client));
    UpdateFromServer({ "INI" }, description, client);
    // Three parts of the big file at 0, 100000 and 200000, then one request at offset 0 for the
    // empty file.
    EXPECT_EQ(offsets, QList<qint64>({ 0, 100000, 200000, 0 }));
    EXPECT_EQ(read(QStringLiteral("doc/big.ini")), big);
    EXPECT_EQ(read(QStringLiteral("empty.ini")), QByteArray());
    // The file's modification time must equal the time attribute of the server's answer, read as
    // local time.
    EXPECT_EQ(QFileInfo(dir.filePath("doc/big.ini")).lastModified(), QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
    // Only top-level files are listed: big.ini lies in the doc subfolder, so any other name here
    // would be a leftover temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "empty.ini" }) << "no leftover, nothing else";
}

TEST_F(ServerUpdateTest, ServerLibraryIsStoredUnderAnotherNameAndTheOldOneStays)
{
    QFile old(dir.filePath("servintf.dll"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("running library");
    old.close();
    files[QStringLiteral("\\servintf.DLL")] = "new library";
    instructions = QStringLiteral("<R><FILE action=\"copy\" NAME=\"\\servintf.DLL\"/></R>");
    // Downloads one file directly, without comparing first.
    DownloadFile(QStringLiteral("\\servintf.DLL"), client);
    // The server interface library is written under the upper-cased, underscore-prefixed name with
    // .~new, while the file of the same name already there is left untouched.
    EXPECT_EQ(read(QStringLiteral("_SERVINTF.DLL.~new")), "new library");
    EXPECT_EQ(read(QStringLiteral("servintf.dll")), "running library");
}

TEST_F(ServerUpdateTest, NothingToDoChangesNothing)
{
    // With the default empty instructions the server reports no changes and the update writes
    // nothing.
    EXPECT_FALSE(ServerHasChanges({ "CLIENT" }, description, client));
    UpdateFromServer({ "CLIENT" }, description, client);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ServerUpdateTest, InstructionLeavingTheClientFolderIsRefusedAndNothingStays)
{
    files[QStringLiteral("a.ini")] = "a";
    // The second name climbs out of the client folder; it follows a valid copy so the test can
    // check that the earlier file is undone too.
    instructions
        = QStringLiteral("<R><FILE action=\"copy\" NAME=\"a.ini\"/><FILE action=\"copy\" NAME=\"..\\evil.ini\"/></R>");
    EXPECT_THROW(UpdateFromServer({ "INI" }, description, client), ENError);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "the first file went with the rollback";
    // Looks in the parent of the client folder, where the escaping name would have landed.
    EXPECT_FALSE(QFile::exists(QFileInfo(dir.path()).absolutePath() + QStringLiteral("/evil.ini")));
}

TEST_F(ServerUpdateTest, DownloadFailingHalfWayLeavesEveryFileAsItWas)
{
    for (const char *name : { "a.ini", "b.ini" }) {
        QFile old(dir.filePath(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    files[QStringLiteral("a.ini")] = "new a";
    instructions
        = QStringLiteral("<R><FILE action=\"copy\" NAME=\"a.ini\"/><FILE action=\"copy\" NAME=\"b.ini\"/></R>");
    // Replaces the server only for b.ini's get_file, so a.ini is downloaded first and b.ini then
    // fails with an error reply.
    fake->onExecXML = [this](const QString &text) {
        if (text.contains(QStringLiteral("b.ini")) && text.contains(QStringLiteral("get_file")))
            return QStringLiteral("error: <ERROR code=\"22\"><MESSAGE><![CDATA[Файл не найден]]></MESSAGE></ERROR>");
        return answer(text);
    };
    EXPECT_THROW(UpdateFromServer({ "INI" }, description, client), ENError);
    EXPECT_EQ(read(QStringLiteral("a.ini")), "old");
    EXPECT_EQ(read(QStringLiteral("b.ini")), "old");
    // An exact listing proves the old contents came back and no temporary files stayed behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "a.ini", "b.ini" })) << "no .~new or .~del left";
}

TEST_F(ServerUpdateTest, PartSizeThatDoesNotMatchItsBytesFailsTheDownload)
{
    // Every request gets the same reply, whose decoded payload does not match the declared
    // part_size of 5.
    fake->onExecXML = [](const QString &) {
        return QStringLiteral(
            "<CLIENTUPDATE><FILE part_size=\"5\" finished=\"1\" time=\"2026-01-01\">QUJD</FILE></CLIENTUPDATE>");
    };
    // The mismatch raises EAssertionFailed, not the ENError of a server error.
    EXPECT_THROW(DownloadFile(QStringLiteral("a.ini"), client), EAssertionFailed);
}

TEST_F(ServerUpdateTest, ResourceDescriptionRebuildsTheChosenResources)
{
    InitUpdater();
    TUpdaterParams &params = *UpdaterParams();
    // GONE is on the stored list but the server does not offer it.
    params.SetResList(QStringLiteral("INI;GONE"));
    params.SetServerUpdateKind(4);
    fake->onExecXML = [](const QString &) {
        const QString offered = QStringLiteral(
            "<L><RESOURCE><RESOURCE NAME=\"INI\" REQUIRED=\"0\"/><RESOURCE NAME=\"UPDATER\" REQUIRED=\"1\"/>"
            "<RESOURCE NAME=\"CLIENT\" REQUIRED=\"1\"/><RESOURCE NAME=\"HELP\" REQUIRED=\"0\"/></RESOURCE></L>")
                                    .toHtmlEscaped();
        return QStringLiteral(
            "<CLIENTUPDATE client_resource_description=\"%1\" client_share_folder=\"\\\\srv\\share\"/>")
            .arg(offered);
    };
    LoadResourceDescription();
    // INI stays because it was chosen and offered, GONE is dropped, CLIENT is added as required;
    // UPDATER, though required, and the unchosen HELP do not appear.
    EXPECT_EQ(params.ResList(), QStringLiteral("INI;CLIENT"));
    EXPECT_EQ(params.ServerUpdateKind(), 4) << "no default kind: the stored one stays";
    EXPECT_FALSE(params.isTakedServer());
    // The path comes from client_share_folder of the answer.
    EXPECT_EQ(params.Path(), QStringLiteral("\\\\srv\\share"));
    EXPECT_TRUE(params.ResDescription().startsWith(QStringLiteral("<L>")));
}

} // namespace
