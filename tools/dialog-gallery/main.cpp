// Shows each kind of dialog the client has and saves a picture of it into the folder
// given on the command line.
#include "Clock.h"
#include "JobManager.h"
#include "MsgDlgForm.h"
#include "ProcessJob_Form.h"
#include "ServIntf.h"
#include "Utils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

using namespace Zelkan;

namespace {

// A transport that reports one job half done, for the progress window.
class HalfDoneJob final : public IServIntf
{
public:
    // A fixed transport whose calls succeed at once; only GetTransactStatus carries data,
    // returning the same status on every poll.
    qint32 GetSessionID() override { return 1; }
    void Open(const QString &, const QString &, qint64, TDateTime) override { }
    QString CrtOpen(const QString &, const QString &, const QString &, const QString &, const QString &,
        const QString &, qint64, TDateTime) override
    {
        return {};
    }
    void Close() override { }
    void Finalize() override { }
    bool ServerInitialized() override { return true; }
    QString ExecXML(const QString &) override { return QStringLiteral("<OK/>"); }
    qint32 StartTransactJob(const QString &) override { return 1; }
    QString FetchResult(qint32) override { return {}; }
    TTransactStatus GetTransactStatus(qint32) override
    {
        // Long task and subtask texts, so the picture shows how the window lays them out.
        return { 200, 120,
            QStringLiteral("Формирование отчёта об исполнении консолидированного бюджета области за 2026 год"), 100, 35,
            QStringLiteral("Обработка раздела 0709 «Другие вопросы в области образования»") };
    }
    bool CancelTransactJob(qint32) override { return true; }
    TFetchResult Fetch(const QString &, const TFetchRequest &) override { return {}; }
    TMetadata GetMetadata(const QString &) override { return {}; }
    bool GetInteractive() override { return false; }
    void SetInteractive(bool) override { }
};

// A clock whose Now() returns a stored value. It starts at the real time and main moves it forward
// by hand.
class StartedTenMinutesAgo final : public IClock
{
public:
    TDateTime Now() const override { return now; }
    TDateTime now = Zelkan::Now();
};

// Set in main before the first save().
QDir target;

// Shows the widget, lets events run for 300 ms in 20 ms slices, grabs it into a PNG named after
// the dialog, and hides it. A failed save is only reported on stderr, and the gallery carries on.
void save(QWidget &widget, const QString &name)
{
    widget.show();
    // A top-level window takes its new size when the X server confirms it.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString file = target.filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(file))
        std::fprintf(stderr, "cannot save %s\n", qPrintable(file));
    widget.hide();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Exactly one argument, the output folder.
    if (argc != 2) {
        std::fprintf(stderr, "usage: dialog-gallery FOLDER\n");
        return 2;
    }
    target = QDir(QString::fromLocal8Bit(argv[1]));
    // Creates the folder, parents included, when it does not exist yet.
    target.mkpath(QStringLiteral("."));
    VarsInit(ShellIdentity);

    TMsgDlgForm warning(mtWarning, QStringLiteral("Дата документа позже текущей рабочей даты"), QString(), { mbOK });
    save(warning, QStringLiteral("warning"));
    TMsgDlgForm confirmation(mtConfirmation,
        QStringLiteral("Превышен лимит бюджетных обязательств по КБК 000 0104 0000000000 244.\r\n"
                       "Игнорировать ?"),
        QString(), { mbYes, mbCancel, mbYesToAll });
    save(confirmation, QStringLiteral("confirmation"));
    TMsgDlgForm information(mtInformation,
        QStringLiteral("1. Документ сохранён как черновик\r\n2. Проводка будет "
                       "выполнена после утверждения"),
        QString(), { mbOK });
    save(information, QStringLiteral("information"));
    TMsgDlgForm error(mtError, QStringLiteral("Документ не может быть проведён: превышен лимит бюджетных обязательств"),
        QStringLiteral("КБК 000 0104 0000000000 244, остаток лимита 0,00 руб.\r\nДокумент № 4512 от "
                       "15.12.2026, сумма 154 320,00 руб."),
        {});
    save(error, QStringLiteral("error"));
    // The same form is saved again with its details shown.
    error.ToggleDetails();
    save(error, QStringLiteral("error-details"));
    QString longText;
    // Sixty numbered lines, enough to need scrolling in the long warning.
    for (int i = 1; i <= 60; ++i)
        longText
            += QStringLiteral("%1. Не заполнено основание платежа в строке %1 реестра платёжных поручений\r\n").arg(i);
    TMsgDlgForm scrolled(mtWarning, longText, QString(), { mbOK });
    save(scrolled, QStringLiteral("warning-long"));

    auto clock = std::make_shared<StartedTenMinutesAgo>();
    // The clock is installed before the job is added, so the job's start time comes from it.
    SetClock(clock);
    SetServIntf(std::make_shared<HalfDoneJob>(), false);
    // Job 1 is the one the progress window follows below; its finish callback does nothing.
    TheJobManager().AddJob(1, TJobFinishedEvent([](const QString &, std::unique_ptr<Exception> &) {}));
    Tfrm_ProcessAction progress(nullptr, true, true, true);
    progress.Follow(1);
    progress.show();
    // A day has 1440 minutes, so this moves the clock ten minutes past the job's start.
    clock->now += 10.0 / 1440;
    // One tick lets the job manager take the transport's status before the picture is taken.
    TheJobManager().Tick();
    save(progress, QStringLiteral("job-progress"));
    // Frees the job manager before main returns.
    FreeJobManager();
    return 0;
}
