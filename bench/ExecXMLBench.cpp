// ExecXML round trips of the client against the bundled server. Logs in anonymously,
// writes the exact request body of one call to BODY_FILE (so curl can post the identical
// bytes in the same session), runs CALLS calls and prints the time per call.
#include "HTTPStreams.h"
#include "JobResultHandler.h"
#include "ServIntf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace Zelkan;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: ExecXMLBench URL CALLS BODY_FILE\n");
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int calls = std::atoi(argv[2]);
    Init(TIniFile::FromText(QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=") + url));
    InitializeNoBodyServer();
    const QString task = QStringLiteral("<PUBLIC action=\"budgetlist\" FINYEAR=\"2026\"/>");

    // The body the transport sends for this task: the handler's stamps, then task 3.
    const TXMLElement stamped = LoadFromXML(task, true);
    stamped.SetAttribute(QStringLiteral("zip_result"), QStringLiteral("1"));
    TJobResultHandler::SetTrustCode(stamped);
    TRequestStream request(MakeTaskInfo(3, false, 0), false, clNone);
    request.WriteInt32(GetServIntf()->GetSessionID());
    request.WriteString(stamped.XML());
    request.EndWrite();
    QFile body(QString::fromLocal8Bit(argv[3]));
    if (!body.open(QIODevice::WriteOnly) || body.write(request.SendStream()) < 0)
        return 1;
    body.close();

    ExecXML(task); // warm the connection
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        ExecXML(task);
    const double perCall = double(timer.nsecsElapsed()) / calls / 1000.0;
    std::printf("client_us_per_call %.1f\n", perCall);
    std::printf("session %d\n", GetServIntf()->GetSessionID());
    return 0;
}
