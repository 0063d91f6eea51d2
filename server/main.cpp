/*
 * Starts the application server from the command line. --data names the data folder and is
 * required; --listen takes HOST:PORT and defaults to a free port on the loopback address. The
 * program exits with 2 on bad arguments and 1 when the server fails, and prints the bound address
 * before serving.
 */
#include "AppServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Application server for development, demonstration and tests"));
    parser.addHelpOption();
    const QCommandLineOption data(
        QStringLiteral("data"), QStringLiteral("Folder with schema.sql and the data files."), QStringLiteral("DIR"));
    const QCommandLineOption listen(QStringLiteral("listen"),
        QStringLiteral("Address to listen on; port 0 picks a free one."), QStringLiteral("HOST:PORT"),
        QStringLiteral("127.0.0.1:0"));
    parser.addOption(data);
    parser.addOption(listen);
    parser.process(app);
    if (!parser.isSet(data)) {
        std::fprintf(stderr, "appserver: --data DIR is required\n");
        return 2;
    }
    const QString address = parser.value(listen);
    // The last colon splits host from port; colon <= 0 rejects both a missing colon and an empty
    // host, as in ":8080".
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = address.mid(colon + 1).toInt(&portOk);
    if (colon <= 0 || !portOk || port < 0 || port > 65535) {
        std::fprintf(stderr, "appserver: --listen expects HOST:PORT, got %s\n", qPrintable(address));
        return 2;
    }
    try {
        TAppServer server(parser.value(data));
        const QString host = address.left(colon);
        const int bound = server.Bind(host, port);
        if (bound < 0) {
            std::fprintf(stderr, "appserver: cannot listen on %s\n", qPrintable(address));
            return 1;
        }
        // Bind reports the actual port, so with port 0 the printed line gives the chosen one;
        // flushing makes that line visible before Run blocks.
        std::printf("listening %s:%d\n", qPrintable(host), bound);
        std::fflush(stdout);
        server.Run();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "appserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
