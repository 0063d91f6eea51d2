/*
 * Drives TJobResultHandler against a FakeServIntf installed fresh for each test. Each test scripts
 * onExecXML to answer the XML tasks the handler sends, then checks three things: the text or
 * exception handed to the completion callback, the task element that the handler edits in place,
 * and the tasks the fake recorded. ScriptedPresenter answers the questions the handler asks and
 * records them. Jobs that the server finishes later go through the job manager, which the tests
 * drive with a ManualClock and an explicit Tick. ResultFilesTest adds checks of announced result
 * files, their download in parts and the temp folder they are written to.
 */
#include "JobResultHandler.h"

#include "Clock.h"
#include "FakeServIntf.h"
#include "JobManager.h"
#include "KsFileUtils.h"
#include "ManualClock.h"
#include "NErrorHandler.h"
#include "QtPrinters.h"
#include "ScriptedPresenter.h"
#include "Utils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace Zelkan;

namespace {

class JobResultHandlerTest : public testing::Test
{
protected:
    void SetUp() override { fake = FakeServIntf::Install(); }
    // Freeing the job manager and clearing the server interface keeps jobs and the fake of one
    // test from reaching the next.
    void TearDown() override
    {
        FreeJobManager();
        SetServIntf(nullptr, false);
    }

    // Runs the task with a text callback; returns what the callback received.
    std::pair<QString, std::unique_ptr<Exception>> run(const TXMLElement &task)
    {
        std::pair<QString, std::unique_ptr<Exception>> received;
        // The callback gets the error by reference, so moving it into the pair takes ownership and
        // lets the test inspect it after RunXMLJob returns.
        TJobResultHandler::RunXMLJob(task, nullptr, false, [&](const QString &text, std::unique_ptr<Exception> &error) {
            received = { text, std::move(error) };
        });
        return received;
    }

    // Tests set its onExecXML, statuses and results, and read back its tasks list.
    std::shared_ptr<FakeServIntf> fake;
};

TEST_F(JobResultHandlerTest, BatchDropsCompletedSubtasksAndReportsTheFirstFailure)
{
    fake->onExecXML = [](const QString &) {
        // The CDATA section is split at ]]]]><![CDATA[> so the inner ]]> survives. Once parsed,
        // errStr reads <ERROR code="5"><MESSAGE><![CDATA[...]]></MESSAGE></ERROR>, which the
        // handler parses again into an ENError.
        return QStringLiteral("<TASK><A completed=\"true\"/><B completed=\"false\"><errStr><![CDATA[<ERROR code=\"5\">"
                              "<MESSAGE><![CDATA[Ошибка B]]]]><![CDATA[></MESSAGE></ERROR>]]></errStr></B></TASK>");
    };
    // The response answers only A and B; C, absent from it, stays in the task just as the failed B
    // does.
    const TXMLElement task = LoadFromXML(QStringLiteral("<TASK><A/><ignore_exception id=\"1\"/><B/><C/></TASK>"), true);
    const auto [text, error] = run(task);
    ASSERT_TRUE(error);
    EXPECT_EQ(dynamic_cast<ENError &>(*error).Code(), 5);
    EXPECT_EQ(dynamic_cast<ENError &>(*error).Msg(), QStringLiteral("Ошибка B"));
    EXPECT_FALSE(GetFirstElement(task, QStringLiteral("A"))) << "the completed subtask is removed";
    EXPECT_TRUE(GetFirstElement(task, QStringLiteral("B")));
    EXPECT_TRUE(GetFirstElement(task, QStringLiteral("C")));
}

// An error whose IGNORE_PARAMS has no records is offered as a whole. Answering Yes appends
// ignore_exception with the error code as id and sends the task again.
TEST_F(JobResultHandlerTest, IgnorableErrorWithoutRecordsIsSentAgainWithItsCode)
{
    // Any task carrying ignore_exception succeeds, so the second send ends the run; the first send
    // gets the error text after the "error: " prefix.
    fake->onExecXML = [](const QString &task) {
        return task.contains(QStringLiteral("ignore_exception"))
            ? QStringLiteral("<DONE/>")
            : QStringLiteral("error: <ERROR code=\"41\"><IGNORE_PARAMS/>"
                             "<MESSAGE><![CDATA[Остаток]]></MESSAGE></ERROR>");
    };
    ScriptedPresenter presenter;
    // The question is the error message, then CRLF, then the ignore prompt.
    presenter.Expect(QStringLiteral("Остаток\r\nИгнорировать ?"), mrYes);
    const TXMLElement task = LoadFromXML(QStringLiteral("<DOC action=\"post\"/>"), true);
    const auto [text, error] = run(task);
    EXPECT_FALSE(error);
    EXPECT_EQ(text, QStringLiteral("<DONE/>"));
    // A single ignorable error offers only Yes and Cancel; compare YesToAll in the next test.
    EXPECT_EQ(presenter.Questions().first().Buttons, TMsgDlgButtons({ mbYes, mbCancel }));
    EXPECT_EQ(GetFirstElement(task, QStringLiteral("ignore_exception")).Attribute(QStringLiteral("id")),
        QStringLiteral("41"));
    ASSERT_EQ(fake->tasks.size(), 2);
    // For <DOC action="post"/> the hashed text is the tag name followed by the attribute value,
    // DOCpost. The appended ignore_exception child does not change it.
    EXPECT_EQ(
        LoadFromXML(fake->tasks[1], true).Attribute(QStringLiteral("TRUST_CODE")), MD5Hex(QStringLiteral("DOCpost")))
        << "the trust code is computed again over the same attributes";
}

// Records inside IGNORE_PARAMS decide what is appended. YesToAll adds one ignore_exception per
// record with a non-empty CODE and no param. Yes adds id and param for each such record. Cancel
// leaves the error in place.
TEST_F(JobResultHandlerTest, IgnoreAnswersDecideWhichRequestsAreAdded)
{
    // Three records, one with an empty CODE; only LIMIT and DATE turn into ignore_exception
    // elements, so the first run counts 2, not 3.
    const QString refusal = QStringLiteral("error: <ERROR code=\"40\"><IGNORE_PARAMS><IGNORE_PARAMS CODE=\"LIMIT\" "
                                           "PARAM=\"4512\"/><IGNORE_PARAMS CODE=\"\" PARAM=\"x\"/><IGNORE_PARAMS "
                                           "CODE=\"DATE\" PARAM=\"31\"/></IGNORE_PARAMS></ERROR>");
    fake->onExecXML = [&](const QString &task) {
        return task.contains(QStringLiteral("ignore_exception")) ? QStringLiteral("<DONE/>") : refusal;
    };
    ScriptedPresenter presenter;
    // One answer per run: the first run's question takes YesToAll, the second's takes Yes.
    presenter.Expect(QStringLiteral("Игнорировать"), mrYesToAll).Expect(QStringLiteral("Игнорировать"), mrYes);
    const TXMLElement all = LoadFromXML(QStringLiteral("<DOC/>"), true);
    run(all);
    // With several records YesToAll joins Yes and Cancel among the buttons.
    EXPECT_EQ(presenter.Questions().first().Buttons, TMsgDlgButtons({ mbYes, mbCancel, mbYesToAll }));
    EXPECT_EQ(all.XML().count(QStringLiteral("<ignore_exception id=")), 2);
    EXPECT_FALSE(all.XML().contains(QStringLiteral("param=")));

    const TXMLElement each = LoadFromXML(QStringLiteral("<DOC/>"), true);
    run(each);
    EXPECT_TRUE(each.XML().contains(QStringLiteral("<ignore_exception id=\"LIMIT\" param=\"4512\"/>")));
    EXPECT_TRUE(each.XML().contains(QStringLiteral("<ignore_exception id=\"DATE\" param=\"31\"/>")));

    presenter.Expect(QStringLiteral("Игнорировать"), mrCancel);
    const auto [text, error] = run(LoadFromXML(QStringLiteral("<DOC/>"), true));
    EXPECT_TRUE(error) << "cancel keeps the error";
}

// Claims only code 41, the code the next test's fake returns.
class ClaimingChecker : public IErrorHandlerChecker
{
public:
    bool CanHandle(qint32 code) override { return code == 41; }
};

// A code claimed by a registered checker comes back as an error without any ignore question, even
// though the error carries IGNORE_PARAMS.
TEST_F(JobResultHandlerTest, ErrorThatAHandlerClaimsIsNotOffered)
{
    const auto checker = std::make_shared<ClaimingChecker>();
    TErrorHandlersHolder::RegisterErrorHandlerManager(checker);
    fake->onExecXML
        = [](const QString &) { return QStringLiteral("error: <ERROR code=\"41\"><IGNORE_PARAMS/></ERROR>"); };
    ScriptedPresenter presenter;
    const auto [text, error] = run(LoadFromXML(QStringLiteral("<DOC/>"), true));
    EXPECT_TRUE(error);
    EXPECT_TRUE(presenter.Questions().isEmpty());
    // The holder outlives the test, so the checker is removed here or it would keep claiming code
    // 41 in other tests.
    TErrorHandlersHolder::UnregisterErrorHandlerManager(checker);
}

// A REPORT answered with "job started: 12" goes to the job manager. RunXMLJob returns the job
// number, and the callback waits until a tick finds the job done.
TEST_F(JobResultHandlerTest, StartedJobGoesToTheManagerAndItsResultComesLater)
{
    const int liveBefore = TJobResultHandler::LiveHandlerCount(); // handlers of failed loads stay until the end
    const auto clock = std::make_shared<ManualClock>();
    SetClock(clock);
    // Only the REPORT starts a job; any other task is answered <OK/>.
    fake->onExecXML = [](const QString &task) {
        return task.startsWith(QStringLiteral("<REPORT")) ? QStringLiteral("job started: 12") : QStringLiteral("<OK/>");
    };
    // What the fake reports when the manager asks about job 12: its status and then its result
    // text.
    fake->statuses[12] = { 3, 3, QString(), 0, 0, QString() };
    fake->results[12] = QStringLiteral("<REPORT><WARNINGS><W>Часть данных устарела</W></WARNINGS></REPORT>");
    QString delivered;
    const qint32 job = TJobResultHandler::RunXMLJob(LoadFromXML(QStringLiteral("<REPORT action=\"build\"/>"), true),
        nullptr, false, [&](const QString &text, std::unique_ptr<Exception> &) { delivered = text; });
    EXPECT_EQ(job, 12);
    EXPECT_TRUE(delivered.isEmpty());
    ScriptedPresenter presenter;
    // WARNINGS in the result are shown to the user, and the text passed on is the report without
    // them, <REPORT/>.
    presenter.Expect(QStringLiteral("Часть данных устарела"), mrOk);
    // Advancing the injected clock before Tick lets the manager poll job 12 in this test without
    // real waiting.
    clock->Advance(2000);
    TheJobManager().Tick();
    EXPECT_EQ(delivered, QStringLiteral("<REPORT/>"));
    // Delivering the result releases the handler of job 12, so the count returns to its earlier
    // value.
    EXPECT_EQ(TJobResultHandler::LiveHandlerCount(), liveBefore);
    // Resetting the clock keeps the manual clock out of later tests.
    SetClock(nullptr);
}

// With show_local_progress set and true passed as the third argument, the handler shows a progress
// window for job 3. Once the window closes with OK, RunXMLJob returns -1 rather than the job
// number.
TEST_F(JobResultHandlerTest, ProgressWindowClosedWithOkMeansTheResultIsDelivered)
{
    fake->onExecXML = [](const QString &) { return QStringLiteral("job started: 3"); };
    ScriptedPresenter presenter;
    // The progress window goes through the presenter, whose scripted mrOk closes it.
    presenter.Expect(QStringLiteral("job 3"), mrOk);
    const TXMLElement task = LoadFromXML(QStringLiteral("<REPORT show_local_progress=\"1\"/>"), true);
    EXPECT_EQ(
        TJobResultHandler::RunXMLJob(task, nullptr, true, [](const QString &, std::unique_ptr<Exception> &) {}), -1);
    EXPECT_EQ(presenter.Questions().first().Flags, 1) << "the subtask bar is asked for";
}

// Files of a result, answered by a scripted part download.
class ResultFilesTest : public JobResultHandlerTest
{
protected:
    // Byte i holds i*7 truncated to char; the saved file is compared against this pattern.
    QByteArray bytes(int size) const
    {
        QByteArray data;
        for (int i = 0; i < size; ++i)
            data.append(static_cast<char>(i * 7));
        return data;
    }
    // Lists only files directly in the temp folder under the root folder; a failed download should
    // leave it empty.
    QStringList tempFiles() const { return QDir(GetRootFolder() + QStringLiteral("temp")).entryList(QDir::Files); }
};

TEST_F(ResultFilesTest, PacketInThreePartsIsAskedFromEachOffsetThenDropped)
{
    const QByteArray file = bytes(16384 * 2 + 100);
    fake->onExecXML = [&](const QString &text) {
        const TXMLElement task = LoadFromXML(text, true);
        if (task.TagName() == QLatin1String("REPORT"))
            return QStringLiteral(
                "<REPORT><files_for_transfer><file data_packet_ident=\"Big\" "
                "transfer_type=\"by_file_transfer_id\" file_transfer_id=\"T9\"/></files_for_transfer></REPORT>");
        if (task.Attribute(QStringLiteral("action")) == QLatin1String("dropPart"))
            return QStringLiteral("<STOREDATAONCLIENTINFILEPROCESSOR/>");
        // Each part answer gives the part length and its Base64 body. mid returns an empty array
        // once from-1 reaches the end of the file.
        const QByteArray part = file.mid(task.Attribute(QStringLiteral("from")).toInt() - 1, 16384);
        return QStringLiteral("<P file_body_part_length=\"%1\"><![CDATA[%2]]></P>")
            .arg(part.size())
            .arg(BytesToBase64(part));
    };
    QString kept;
    TJobResultHandler::RunXMLJobEx(LoadFromXML(QStringLiteral("<REPORT/>"), true), nullptr, false, true,
        [&](IExecXMLResult &result, std::unique_ptr<Exception> &) {
            // Idents are matched without regard to case: the file announced as Big is found as
            // big.
            kept = result.getFileName(QStringLiteral("big"));
            // saveFile keeps the file after the callback; the test deletes it itself at the end.
            result.saveFile(QStringLiteral("Big"));
        });
    QStringList froms;
    for (const QString &task : fake->tasks.mid(1))
        froms << LoadFromXML(task, true).Attribute(QStringLiteral("from"));
    // The file is 16384*2+100 = 32868 bytes, and each part is at most 16384 bytes from the 1-based
    // offset. Requests start at 1, 16385 and 32769, which returns the last 100 bytes. The next
    // start, 32869, lies past the end and gets an empty part, which ends the download. A dropPart
    // request without from follows.
    EXPECT_EQ(froms, QStringList({ "1", "16385", "32769", "32869", "" }));
    EXPECT_TRUE(fake->tasks.last().contains(QStringLiteral("dropPart")));
    QFile saved(kept);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), file);
    // Downloaded files are given names beginning with dpt_.
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QStringLiteral("dpt_")));
    saved.remove();
}

// Files in a batch answer are filed under the subtask's position. B, the second subtask, is number
// 1, so a lookup with the default number 0 fails and its message names job 0.
TEST_F(ResultFilesTest, BatchFileBelongsToItsJobNumberAndUnsavedFilesGo)
{
    fake->onExecXML = [](const QString &) {
        return QStringLiteral("<TASK><A completed=\"true\"/><B completed=\"true\"><files_for_transfer>"
                              "<file data_packet_ident=\"Out\" transfer_type=\"in_cdata\"><![CDATA[QUJD]]></file>"
                              "</files_for_transfer></B></TASK>");
    };
    QString name;
    TJobResultHandler::RunXMLJobEx(LoadFromXML(QStringLiteral("<TASK><A/><B/></TASK>"), true), nullptr, false, true,
        [&](IExecXMLResult &result, std::unique_ptr<Exception> &) {
            try {
                result.getFileName(QStringLiteral("Out"));
                ADD_FAILURE() << "found under job number 0";
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(),
                    QStringLiteral("Отсутствует пакет данных с "
                                   "идентификатором \"job#_0_dataPacketId_Out\"."));
            }
            name = result.getFileName(QStringLiteral("Out"), 1);
            QStringList files;
            QStringList idents;
            // An empty first argument with job number 1 returns that subtask's idents, here only
            // Out.
            result.getFiles(QString(), 1, files, idents);
            EXPECT_EQ(idents, QStringList { "Out" });
            EXPECT_TRUE(QFile::exists(name));
        });
    EXPECT_FALSE(QFile::exists(name)) << "an unsaved file goes with the result";
}

// Two announcements fail before the callback runs: an unknown transfer_type, and
// by_file_transfer_id with no file_transfer_id. In both cases nothing is left in the temp folder.
TEST_F(ResultFilesTest, BadFileAnnouncementsLeaveNoTemporaryFile)
{
    for (const char *file : { "<file data_packet_ident=\"X\" transfer_type=\"by_mail\"/>",
             "<file data_packet_ident=\"X\" transfer_type=\"by_file_transfer_id\"/>" }) {
        fake->onExecXML = [&](const QString &) {
            return QStringLiteral("<R><files_for_transfer>%1</files_for_transfer></R>").arg(QLatin1String(file));
        };
        bool called = false;
        EXPECT_THROW(TJobResultHandler::RunXMLJobEx(LoadFromXML(QStringLiteral("<R/>"), true), nullptr, false, true,
                         [&](IExecXMLResult &, std::unique_ptr<Exception> &) { called = true; }),
            Exception);
        EXPECT_FALSE(called);
        // The leftover names are printed when the folder is not empty.
        EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(' ').toStdString();
    }
    fake->onExecXML = [](const QString &) {
        return QStringLiteral("<R><files_for_transfer><file data_packet_ident=\"X\" "
                              "transfer_type=\"by_mail\"/></files_for_transfer></R>");
    };
    // The loop above already checked that this announcement throws; this run checks the message
    // text.
    try {
        TJobResultHandler::RunXMLJobEx(LoadFromXML(QStringLiteral("<R/>"), true), nullptr, false, true,
            [](IExecXMLResult &, std::unique_ptr<Exception> &) {});
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Неизвестный тип передачи данных."));
    }
}

// A part length that is not a number raises EConvertError, and the partly written file is removed.
// Then a plain file put where the temp folder belongs makes file creation fail, with the folder
// named in the message.
TEST_F(ResultFilesTest, BrokenPartAnswerOrUnwritableFolderLeaveNoFile)
{
    fake->onExecXML = [](const QString &text) {
        if (text.startsWith(QStringLiteral("<R")))
            return QStringLiteral(
                "<R><files_for_transfer><file data_packet_ident=\"X\" transfer_type=\"by_file_transfer_id\" "
                "file_transfer_id=\"T1\"/></files_for_transfer></R>");
        // Every part request gets a length that does not convert to an integer.
        return QStringLiteral("<P file_body_part_length=\"many\">QUJD</P>");
    };
    EXPECT_THROW(TJobResultHandler::RunXMLJobEx(LoadFromXML(QStringLiteral("<R/>"), true), nullptr, false, true,
                     [](IExecXMLResult &, std::unique_ptr<Exception> &) {}),
        EConvertError);
    EXPECT_TRUE(tempFiles().isEmpty());

    // The temp folder is deleted and a file of the same name is created in its place, so the
    // handler cannot create its file there.
    const QString folder = GetRootFolder() + QStringLiteral("temp");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        TJobResultHandler::RunXMLJobEx(LoadFromXML(QStringLiteral("<R/>"), true), nullptr, false, true,
            [](IExecXMLResult &, std::unique_ptr<Exception> &) {});
        ADD_FAILURE() << "a file was created";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Невозможно создать файл в каталоге \"")))
            << e.Message().toStdString();
    }
    // Frees the temp path for later tests.
    blocker.remove();
}

} // namespace
