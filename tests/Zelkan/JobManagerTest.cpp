/*
 * Tests TheJobManager's polling of server-side jobs through the JobTest fixture. Its fake records
 * status queries, cancels and tasks and answers from scripted statuses and results, and its clock
 * is moved forward before the manager ticks. A job added by id is polled on a growing schedule and
 * finishes on a complete or empty status. Its result then goes, with any decoded error, to its
 * callback after event subscribers are notified. Other tests cover heart beats while jobs exist, a
 * subscriber removed mid-event, and cancelling.
 */
#include "JobManager.h"

#include "Clock.h"
#include "JobTest.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

using JobManagerTest = JobTest;

TEST_F(JobManagerTest, StatusIsFirstAskedAfterTwoSecondsThenOnAGrowingSchedule)
{
    TheJobManager().AddJob(7, TJobFinishedEvent([](const QString &, std::unique_ptr<Exception> &) {}));
    const TJobInfo *job = TheJobManager().GetJobByJobID(7);
    // A new job shows a default caption before any status arrives.
    EXPECT_EQ(job->Status().AllCaption, QStringLiteral("Обработка задания"));
    EXPECT_FALSE(job->Finished());
    tickAfter(1999);
    EXPECT_TRUE(fake->statusQueries.isEmpty());
    tickAfter(1);
    EXPECT_EQ(fake->statusQueries.size(), 1);
    EXPECT_EQ(job->Caption(), QStringLiteral("Задание #7. Расчёт:"));
    // After the first query at 2000 ms, the gaps are 4000, 8000 and 16000, then 30000 twice. Each
    // pair waits one millisecond short of the next query and then the last millisecond.
    for (const qint64 wait : { 3999, 1, 7999, 1, 15999, 1, 29999, 1, 29999, 1 }) {
        const qsizetype before = fake->statusQueries.size();
        tickAfter(wait);
        EXPECT_EQ(fake->statusQueries.size(), before + (wait == 1 ? 1 : 0)) << "after " << wait;
    }
}

TEST_F(JobManagerTest, CompleteOrEmptyStatusFinishesAndDeliversInListOrder)
{
    QStringList order;
    TheJobManager().AddEvent([&](TJobEventCode code, TJobInfo *job) {
        if (code == evJobFinished)
            order << QStringLiteral("event %1").arg(job->JobID());
    });
    for (const qint32 id : { 1, 2 })
        TheJobManager().AddJob(id, TJobFinishedEvent([&order, id](const QString &result, std::unique_ptr<Exception> &) {
            order << QStringLiteral("result %1 %2").arg(id).arg(result);
        }));
    // A status whose first two fields are 5 and 5 and one whose first two are 0 and 0 both finish
    // the job at the first query.
    fake->statuses[1] = { 5, 5, QString(), 0, 0, QString() };
    fake->statuses[2] = { 0, 0, QString(), 0, 0, QString() };
    fake->results[1] = QStringLiteral("<A/>");
    fake->results[2] = QStringLiteral("<B/>");
    tickAfter(2000);
    // For each job, the evJobFinished event comes before its result callback, and jobs finish in
    // the order they were added.
    EXPECT_EQ(order, QStringList({ "event 1", "result 1 <A/>", "event 2", "result 2 <B/>" }));
    EXPECT_EQ(TheJobManager().JobCount(), 0);
}

TEST_F(JobManagerTest, ErrorResultIsDecodedAndRaisedAfterTheJobWhenNotConsumed)
{
    fake->statuses[3] = { 1, 1, QString(), 0, 0, QString() };
    fake->results[3] = QStringLiteral("error:<ERROR code=\"7\"><MESSAGE><![CDATA[Нет прав]]></MESSAGE></ERROR>");
    qint32 code = 0;
    // The error: result is turned into an ENError and passed to the callback. If the callback
    // leaves it in place, Tick throws it after the job has been removed.
    TheJobManager().AddJob(3, TJobFinishedEvent([&](const QString &, std::unique_ptr<Exception> &error) {
        code = dynamic_cast<ENError &>(*error).Code();
    }));
    clock->Advance(2000);
    EXPECT_THROW(TheJobManager().Tick(), ENError);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(TheJobManager().JobCount(), 0) << "the job is gone before its error is raised";

    fake->statuses[4] = { 1, 1, QString(), 0, 0, QString() };
    fake->results[4] = fake->results[3];
    TheJobManager().AddJob(
        4, TJobFinishedEvent([](const QString &, std::unique_ptr<Exception> &error) { error.reset(); }));
    EXPECT_NO_THROW(tickAfter(2000)) << "a consumed error is not raised";
}

TEST_F(JobManagerTest, LostJobReportsTheLostConnection)
{
    // A failing status query ends the job with the lost-connection ENError instead of a result.
    fake->failStatus = true;
    QString message;
    TheJobManager().AddJob(5, TJobFinishedEvent([&](const QString &, std::unique_ptr<Exception> &error) {
        message = dynamic_cast<ENError &>(*error).Msg();
        error.reset();
    }));
    tickAfter(2000);
    EXPECT_EQ(
        message, QStringLiteral("Результат выполнения задания неизвестен, по причине потери соединения с сервером."));
}

TEST_F(JobManagerTest, UnsubscribingDuringAnEventDoesNotMakeTheNextSubscriberMissIt)
{
    int second = 0;
    int first = 0;
    first = TheJobManager().AddEvent([&](TJobEventCode code, TJobInfo *) {
        if (code == evJobAdded)
            TheJobManager().DeleteEvent(first);
    });
    TheJobManager().AddEvent([&](TJobEventCode code, TJobInfo *) { second += code == evJobAdded; });
    TheJobManager().AddJob(1, TJobFinishedEvent([](const QString &, std::unique_ptr<Exception> &) {}));
    EXPECT_EQ(second, 1);
}

TEST_F(JobManagerTest, HeartBeatKeepsTheSessionAliveWhileJobsAreOpen)
{
    const auto heartBeats = [&] { return fake->tasks.filter(QStringLiteral("HEART_BEAT")).size(); };
    tickAfter(1000);
    EXPECT_EQ(heartBeats(), 0) << "none without a job";
    TheJobManager().AddJob(1, TJobFinishedEvent([](const QString &, std::unique_ptr<Exception> &) {}));
    tickAfter(1000);
    EXPECT_EQ(heartBeats(), 1);
    tickAfter(59000);
    EXPECT_EQ(heartBeats(), 1);
    // The first heart beat goes out at the first tick with a job open. The next needs more than
    // 59000 ms and arrives by 60001 ms later.
    tickAfter(1001);
    EXPECT_EQ(heartBeats(), 2);
}

TEST_F(JobManagerTest, CancelAsksTheServerAndTheJobStays)
{
    TheJobManager().AddJob(9, TJobFinishedEvent([](const QString &, std::unique_ptr<Exception> &) {}));
    // CancelJob returns the server's answer, false here. Every call asks the server, even after a
    // refusal, and cancelling never removes the job.
    EXPECT_FALSE(TheJobManager().CancelJob(9)) << "the server says the job is over";
    fake->cancelAnswer = true;
    EXPECT_TRUE(TheJobManager().CancelJob(9));
    EXPECT_EQ(fake->cancelled, QList<qint32>({ 9, 9 }));
    EXPECT_EQ(TheJobManager().JobCount(), 1);
}

} // namespace
