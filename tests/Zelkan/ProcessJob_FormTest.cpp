/*
 * Checks the progress window for background jobs and the helpers it uses to show progress.
 * EstimateRemainingTime and ProgressInfoText turn done and total units, plus start and current
 * times, into a percentage and a remaining time. WrapCaption breaks captions to a pixel width. The
 * fixture registers job 5, and most tests call Follow and open before setting the fake's status or
 * result and advancing time with tickAfter. The window then shows progress, closes or handles a
 * cancel request. Local procedures run through DoJobModal without any job.
 */
#include "ProcessJob_Form.h"
#include "ProgForm.h"

#include "JobTest.h"
#include "QtPrinters.h"
#include "ScriptedPresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace Zelkan;

namespace {

TEST(EstimateRemainingTime, PercentRoundsHalvesToEvenAndRemainingIsPerUnitTimesUnitsLeft)
{
    // Noon is 0.5 of a day, and ten minutes is 10/1440 of a day.
    const TDateTime start = EncodeDate(2026, 1, 1) + 0.5;
    const TDateTime tenMinutes = 10.0 / 1440;
    // Worked example: 50 of 200 units is 25%. Ten minutes for 50 units is 0.2 minutes per unit,
    // and 150 units left gives 30 minutes.
    const auto quarter = EstimateRemainingTime(50, 200, start, start + tenMinutes);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->Percent, 25);
    EXPECT_NEAR(quarter->Remaining * 1440, 30.0, 1e-6); // far below a millisecond
    // Halves round to even: 1/8 is 12.5 and gives 12, while 3/8 is 37.5 and gives 38.
    EXPECT_EQ(EstimateRemainingTime(1, 3, start, start + tenMinutes)->Percent, 33);
    EXPECT_EQ(EstimateRemainingTime(1, 8, start, start + tenMinutes)->Percent, 12);
    EXPECT_EQ(EstimateRemainingTime(3, 8, start, start + tenMinutes)->Percent, 38);
    EXPECT_EQ(EstimateRemainingTime(5, 5, start, start + tenMinutes)->Remaining, 0);
    // There is no estimate when nothing is done, when the total is zero, or when the start time is
    // 0.
    EXPECT_FALSE(EstimateRemainingTime(0, 5, start, start + tenMinutes));
    EXPECT_FALSE(EstimateRemainingTime(1, 0, start, start + tenMinutes));
    EXPECT_FALSE(EstimateRemainingTime(1, 5, 0, start));
}

TEST(ProgressInfoText, ZeroTextUntilThereIsMoreThanOneUnit)
{
    // A total of 0 or 1 gives this all-zero text, however much time has passed.
    const QString zero = QStringLiteral("Обработано: 0/0 (0%)\r\nВремя в обработке: 00:00:00\r\n"
                                        "Ориентировочное время до завершения обработки: 00:00:00");
    const TDateTime start = EncodeDate(2026, 1, 1) + 0.5;
    EXPECT_EQ(ProgressInfoText(0, 1, start, start + 0.01), zero);
    EXPECT_EQ(ProgressInfoText(1, 1, start, start + 0.01), zero);
    EXPECT_EQ(ProgressInfoText(50, 200, start, start + 10.0 / 1440),
        QStringLiteral("Обработано: 50/200 (25%)\r\nВремя в обработке: 00:10:00\r\n"
                       "Ориентировочное время до завершения обработки: 00:30:00"));
    // With every unit done, no time remains.
    EXPECT_TRUE(ProgressInfoText(200, 200, start, start + 0.1).endsWith(QStringLiteral("00:00:00")));
}

TEST(WrapCaption, BreaksAtBlanksAndInsideAWordTooLongForALine)
{
    const QFontMetrics metrics(QApplication::font());
    // The width fits the first two words, the blank after them and one more character, so the
    // break falls at that blank.
    const int width
        = metrics.horizontalAdvance(QStringLiteral("Формирование отчёта ")) + metrics.horizontalAdvance('X');
    EXPECT_EQ(WrapCaption(QStringLiteral("Формирование отчёта об исполнении"), width, metrics),
        QStringLiteral("Формирование отчёта\r\nоб исполнении"));
    // A word wider than a line is broken inside; removing the inserted CR LF pairs must give the
    // word back unchanged.
    const QString wrapped = WrapCaption(QString(60, QChar(u'Ж')), width, metrics);
    EXPECT_GT(wrapped.count(QStringLiteral("\r\n")), 0);
    EXPECT_EQ(QString(wrapped).remove(QStringLiteral("\r\n")), QString(60, QChar(u'Ж')));
    // Existing breaks and blank lines collapse and leading blanks are dropped, even when the width
    // would fit everything.
    EXPECT_EQ(
        WrapCaption(QStringLiteral("Первая\r\n\r\n  Вторая"), 10000, metrics), QStringLiteral("Первая\r\nВторая"));
}

// A job 5 to follow.
class ProcessJobFormTest : public JobTest
{
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        // The finish handler clears any error it is given.
        TheJobManager().AddJob(
            5, TJobFinishedEvent([](const QString &, std::unique_ptr<Exception> &error) { error.reset(); }));
    }
};

TEST_F(ProcessJobFormTest, ShowsTheJobsProgressAndItsEnd)
{
    Tfrm_ProcessAction form(nullptr, true, true, true);
    form.Follow(5);
    form.open();
    // After 600000 ms at 50 of 200 units, the window shows 25% and the 30-minute estimate worked
    // out above.
    fake->statuses[5] = { 200, 50, QStringLiteral("Расчёт"), 10, 2, QStringLiteral("Шаг") };
    tickAfter(600000);
    EXPECT_EQ(form.OverallCaption(), QStringLiteral("Расчёт"));
    EXPECT_TRUE(form.ExtendedProgressInfo().startsWith(QStringLiteral("Обработано: 50/200 (25%)")));
    EXPECT_TRUE(form.ExtendedProgressInfo().endsWith(QStringLiteral("00:30:00")));
    // With all units done and a result set, the next tick ends the job. The window stays open with
    // its Ok panel.
    fake->statuses[5] = { 200, 200, QStringLiteral("Расчёт"), 10, 10, QString() };
    fake->results[5] = QStringLiteral("<OK/>");
    tickAfter(4000);
    EXPECT_EQ(form.OverallCaption(), QStringLiteral("Задание завершено"));
    EXPECT_TRUE(form.OkPanelVisible());
    EXPECT_TRUE(form.isVisible()) << "the user closes it with Ok";
}

TEST_F(ProcessJobFormTest, JobEndingWithAnErrorClosesTheWindowAtOnce)
{
    Tfrm_ProcessAction form(nullptr, false, true, true);
    form.Follow(5);
    form.open();
    fake->statuses[5] = { 1, 1, QString(), 0, 0, QString() };
    // An error result closes the window at once with mrOk instead of waiting for Ok.
    fake->results[5] = QStringLiteral("error: <ERROR code=\"3\"/>");
    tickAfter(2000);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrOk);
}

TEST_F(ProcessJobFormTest, CancelAcceptedKeepsTheWindowRefusedClosesIt)
{
    Tfrm_ProcessAction form(nullptr, false, true, true);
    form.Follow(5);
    form.open();
    // The fake accepts the cancel request, so the window stays open and disables cancelling. Each
    // further Esc still sends a request, as the two entries for job 5 show.
    fake->cancelAnswer = true;
    form.reject(); // "Отмена" or Esc
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.CancelEnabled());
    form.reject(); // a second Esc asks again
    EXPECT_EQ(fake->cancelled, QList<qint32>({ 5, 5 }));

    // When the request is refused because the job already ended, the scripted presenter answers
    // the message box with IDOK and the window closes with mrOk.
    fake->cancelAnswer = false;
    ScriptedPresenter presenter;
    presenter.Expect(QStringLiteral("Не удалось отменить задание, так как оно уже завершилось."), IDOK);
    form.reject();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrOk);
}

TEST_F(ProcessJobFormTest, WithoutCancelEscKeepsTheWindowAndHideLetsTheJobGoOn)
{
    // With cancelling hidden, Esc does nothing; the hide button closes the window with mrOk while
    // job 5 stays registered.
    Tfrm_ProcessAction form(nullptr, false, true, false);
    form.Follow(5);
    form.open();
    EXPECT_FALSE(form.CancelVisible());
    form.reject();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(fake->cancelled.isEmpty());

    const QList<QPushButton *> buttons = form.findChildren<QPushButton *>();
    const auto hide
        = std::find_if(buttons.begin(), buttons.end(), [](QPushButton *b) { return b->text() == "Скрыть"; });
    ASSERT_NE(hide, buttons.end());
    (*hide)->click();
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(TheJobManager().JobCount(), 1) << "the job goes on";
}

TEST_F(ProcessJobFormTest, AnotherJobFinishingDoesNotCloseTheWindow)
{
    Tfrm_ProcessAction form(nullptr, false, true, true);
    form.Follow(5);
    form.open();
    // Job 6 finishing must not close a window that follows job 5.
    TheJobManager().AddJob(6, TJobFinishedEvent([](const QString &, std::unique_ptr<Exception> &) {}));
    fake->statuses[6] = { 1, 1, QString(), 0, 0, QString() };
    tickAfter(2000);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(ProcessJobFormTest, ResultAfterTheWindowIsGoneGoesNowhere)
{
    QString warnings;
    QString hints;
    // The fake numbers the XML job 0, and its result is prepared before the window starts it.
    fake->results[0] = QStringLiteral("<R><WARNINGS><W>w</W></WARNINGS></R>");
    {
        Tfrm_ProcessAction form(nullptr, false, true, true);
        // The window is closed from the event loop while StartXMLJob waits, so StartXMLJob raises
        // EAbort.
        QTimer::singleShot(0, &form, [&form] { form.done(mrCancel); }); // hidden before the job ends
        EXPECT_THROW(form.StartXMLJob(QStringLiteral("<REPORT/>"), warnings, hints), EAbort);
    }
    fake->statuses[0] = { 1, 1, QString(), 0, 0, QString() };
    // The job ends after the window is destroyed. Its result must find no window and raise
    // nothing, and only job 5 is left.
    EXPECT_NO_THROW(tickAfter(2000)); // the result finds no window and does no harm
    EXPECT_EQ(TheJobManager().JobCount(), 1) << "only the job of the fixture is left";
}

TEST(ProcessJobForm, LocalProcedureReportsProgressAndItsResultClosesTheWindow)
{
    Tfrm_ProcessAction form(nullptr, false, false, false);
    int seen = 0;
    // DoJobModal runs the procedure with the given parameters, and the procedure's return value
    // becomes the result.
    const int result = form.DoJobModal(
        [&](Tfrm_ProcessAction &f, const QVariantList &params) {
            for (int i = 0; i < params.first().toInt(); ++i)
                f.incAll(1);
            seen = params.first().toInt();
            return mrOk;
        },
        { 3 }, false, 3);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(seen, 3);
}

TEST(ProcessJobForm, LocalProcedureThatRaisesClosesTheWindowAndPassesTheErrorOn)
{
    Tfrm_ProcessAction form(nullptr, false, false, false);
    // An exception from the procedure closes the window with mrCancel and reaches the caller with
    // its own type.
    EXPECT_THROW(form.DoJobModal([](Tfrm_ProcessAction &,
                                     const QVariantList &) -> int { throw EInOutError(QStringLiteral("disk full")); },
                     {}, false, 1),
        EInOutError);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrCancel);
}

TEST(ProgForm, EveryStatusAdvancesTheBarByOneStep)
{
    TProgForm form(QStringLiteral("Обновление файлов программы"), QStringLiteral("Процесс обновления.."));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Обновление файлов программы"));
    EXPECT_EQ(form.Status(), QStringLiteral("Процесс обновления.."));
    form.SetMaximum(2);
    // Each SetStatus advances the bar one step, stopping at the maximum, while the status text
    // still changes.
    form.SetStatus(QStringLiteral("Копируется файл: a.ini"));
    EXPECT_EQ(form.Position(), 1);
    form.SetStatus(QStringLiteral("Удаляется файл: b.ini"));
    form.SetStatus(QStringLiteral("extra"));
    EXPECT_EQ(form.Position(), 2) << "the bar stops at its maximum";
    EXPECT_EQ(form.Status(), QStringLiteral("extra"));
}

} // namespace
