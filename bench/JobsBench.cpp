// Server jobs against the bundled server:
// - receiving a file in 16384-byte parts through the result object, with the time and the
//   peak memory of the client, and the request body that lets curl fetch the same file in
//   one getPart call (written to BODY_FILE);
// - CPU time of one job manager tick that polls 1000 open jobs.
#include "Clock.h"
#include "HTTPStreams.h"
#include "JobManager.h"
#include "JobResultHandler.h"
#include "PeakMemory.h"
#include "ServIntf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

#include <cstdio>

using namespace Zelkan;

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class SteppedClock : public IClock
{
public:
    TDateTime Now() const override { return now; }
    TDateTime now = Zelkan::Now();
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: JobsBench URL FILE_BYTES BODY_FILE\n");
        return 2;
    }
    const QString size = QString::fromLocal8Bit(argv[2]);
    Init(TIniFile::FromText(
        QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=") + QString::fromLocal8Bit(argv[1])));
    InitializeNoBodyServer();
    const QString task = QStringLiteral("<DEMO action=\"file_by_id\" size=\"%1\"/>").arg(size);

    // The same packet once more, for curl to fetch in a single getPart call.
    const TXMLElement announced = LoadFromXML(GetServIntf()->ExecXML(task), true);
    const QString id
        = GetFirstElement(GetFirstElement(announced, QStringLiteral("files_for_transfer")), QStringLiteral("file"))
              .Attribute(QStringLiteral("file_transfer_id"));
    TRequestStream request(MakeTaskInfo(3, false, 0), false, clNone);
    request.WriteInt32(GetServIntf()->GetSessionID());
    request.WriteString(QStringLiteral("<STOREDATAONCLIENTINFILEPROCESSOR action=\"getPart\" file_transfer_id=\"%1\" "
                                       "from=\"1\" length=\"%2\"/>")
                            .arg(id, size));
    request.EndWrite();
    QFile body(QString::fromLocal8Bit(argv[3]));
    if (!body.open(QIODevice::WriteOnly) || body.write(request.SendStream()) < 0)
        return 1;
    body.close();

    const long rssBefore = maxRssKiB();
    QElapsedTimer timer;
    timer.start();
    qint64 received = 0;
    TJobResultHandler::RunXMLJobEx(
        LoadFromXML(task, true), nullptr, false, false, [&](IExecXMLResult &result, std::unique_ptr<Exception> &error) {
            if (!error)
                received = QFile(result.getFileName(QStringLiteral("export.dat"))).size();
        });
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("file_bytes %lld\nfile_seconds %.3f\nfile_peak_growth_kib %ld\n", static_cast<long long>(received),
        seconds, maxRssKiB() - rssBefore);

    // 1000 open jobs, all due at once.
    auto clock = std::make_shared<SteppedClock>();
    SetClock(clock);
    for (int i = 0; i < 1000; ++i)
        TheJobManager().AddJob(GetServIntf()->StartTransactJob(QStringLiteral("<REPORT action=\"build\"/>")),
            TJobFinishedEvent([](const QString &, std::unique_ptr<Exception> &error) { error.reset(); }));
    TheJobManager().Tick(); // the heart beat goes out here
    clock->now += 2.0 / 86400;
    const double cpu = cpuSeconds();
    timer.restart();
    TheJobManager().Tick();
    std::printf("tick_jobs 1000\ntick_cpu_ms %.1f\ntick_wall_ms %.1f\n", (cpuSeconds() - cpu) * 1000,
        timer.nsecsElapsed() / 1e6);
    TheJobManager().ClearJobs();
    clock->now += 30.0 / 86400;
    const double idleCpu = cpuSeconds();
    for (int i = 0; i < 1000; ++i)
        TheJobManager().AddJob(i + 1, TJobFinishedEvent([](const QString &, std::unique_ptr<Exception> &) {}));
    const double addCpu = cpuSeconds();
    TheJobManager().Tick(); // none due yet: the manager's own cost
    std::printf("tick_not_due_cpu_ms %.3f\n", (cpuSeconds() - addCpu) * 1000);
    Q_UNUSED(idleCpu);
    FreeJobManager();
    return received > 0 ? 0 : 1;
}
