// The update engine on large trees:
//   UpdateBench compare CLIENT SHARE   -> ShareHasChanges over the trees (seconds)
//   UpdateBench update CLIENT SHARE    -> UpdateFromShare (seconds)
//   UpdateBench server URL CLIENT      -> UpdateFromServer of the INI resource, peak memory
#include "ClientUpdateUtils.h"
#include "PeakMemory.h"
#include "ServIntf.h"
#include "ServerUpdate.h"
#include "Updater_Params.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace Zelkan;

namespace {

// One resource named ALL covers every file up to three folder levels deep (*, *\* and *\*\*);
// compare and update select it by that name.
const char *const kAllFiles = "<R><RESOURCE><RESOURCE NAME=\"ALL\"><ITEM><ITEM PATH=\"*\"/><ITEM PATH=\"*\\*\"/>"
                              "<ITEM PATH=\"*\\*\\*\"/></ITEM></RESOURCE></RESOURCE></R>";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Exactly a mode and two paths are expected, and any other count exits with 2. An unknown mode
    // prints nothing and returns 0.
    if (args.size() != 3)
        return 2;
    const TXMLElement all = LoadFromXML(QString::fromLatin1(kAllFiles), true);
    QElapsedTimer timer;
    if (args[0] == QLatin1String("compare")) {
        timer.start();
        const bool changes = ShareHasChanges({ "ALL" }, all, args[1], args[2]);
        std::printf("seconds %.3f\nchanges %d\n", timer.nsecsElapsed() / 1e9, changes);
    } else if (args[0] == QLatin1String("update")) {
        timer.start();
        UpdateFromShare({ "ALL" }, all, args[1], args[2]);
        std::printf("seconds %.3f\n", timer.nsecsElapsed() / 1e9);
    } else if (args[0] == QLatin1String("server")) {
        // In server mode the second argument is the server URL and the third the client folder.
        // Peak growth comes from the process's maximum resident size, so it can only rise.
        Init(TIniFile::FromText(QStringLiteral("[SERVER]\nServerMode=HTTP\n[HTTP]\nURL=") + args[1]));
        InitializeNoBodyServer();
        const long before = maxRssKiB();
        timer.start();
        UpdateFromServer({ "INI" }, LoadFromXML(DefaultResDescription(), true), args[2]);
        std::printf("seconds %.3f\npeak_growth_kib %ld\n", timer.nsecsElapsed() / 1e9, maxRssKiB() - before);
    }
    return 0;
}
