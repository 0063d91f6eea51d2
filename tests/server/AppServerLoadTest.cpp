// Bounded load on loopback: N clients at once, each logging in anonymously and running M
// ExecXML calls against the bundled server. Prints the throughput; fails on any failed
// call. Stops by itself.
#include "HTTPStreams.h"
#include "Utils.h"

#include <httplib.h>

#include <QProcess>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Zelkan;

namespace {

// Ends the request's write phase and posts its bytes as the body of a POST to "/". The response
// comes back already past StartRead, so callers read fields at once. A transport failure or any
// status other than 200 becomes std::runtime_error.
std::unique_ptr<TResponseStream> post(httplib::Client &client, TRequestStream &request)
{
    request.EndWrite();
    const auto result = client.Post("/", request.SendStream().toStdString(), "");
    if (!result)
        throw std::runtime_error("HTTP request failed: " + httplib::to_string(result.error()));
    if (result->status != 200)
        throw std::runtime_error("HTTP status " + std::to_string(result->status));
    auto response = std::make_unique<TResponseStream>();
    response->ReceiveStream() = QByteArray::fromStdString(result->body);
    response->StartRead();
    return response;
}

qint32 loginAnonymously(httplib::Client &client)
{
    // Login is a non-fast task carrying the name "nobody", the encoded empty password, a zero and
    // an empty string, and it is sent uncompressed.
    TRequestStream request(MakeTaskInfo(1, false, 0), false, clNone);
    request.WriteString(QStringLiteral("nobody"));
    request.WriteString(EncodePassword(QString()));
    request.WriteInt64(0);
    request.WriteString(QString());
    auto response = post(client, request);
    // A zero server result means the login was refused. Otherwise the first field is the session
    // id used by every later call.
    if (response->ServerResult() == 0)
        throw std::runtime_error("login refused");
    return response->ReadInt32();
}

bool execXml(httplib::Client &client, qint32 session)
{
    // Each call carries the session id and one budget-list task, compressed at the fastest level.
    // It counts as a success only when the reply text starts with "<PUBLIC>".
    TRequestStream request(MakeTaskInfo(3, true, 1), true, clFastest);
    request.WriteInt32(session);
    request.WriteString(QStringLiteral("<PUBLIC action=\"budgetlist\" FINYEAR=\"2026\"/>"));
    return post(client, request)->ReadString().startsWith(QLatin1String("<PUBLIC>"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: AppServerLoadTest APPSERVER DATA_DIR CLIENTS CALLS\n");
        return 2;
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.setStandardErrorFile(QProcess::nullDevice()); // one log line per call is not wanted here
    server.start(QString::fromLocal8Bit(argv[1]), { QStringLiteral("--data"), QString::fromLocal8Bit(argv[2]) });
    // Waits up to 10 s for the server's first line, since without it the port is unknown and the
    // run ends with 1.
    if (!server.waitForReadyRead(10000))
        return 1;
    const QString line = QString::fromLatin1(server.readLine()).trimmed();
    const int port = line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).toInt();
    const int clients = std::atoi(argv[3]);
    const int calls = std::atoi(argv[4]);

    std::atomic<int> succeeded = 0;
    std::atomic<int> failed = 0;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // Each thread has its own client on a keep-alive connection, and the counters are atomic
        // because every thread adds to them.
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(30);
            try {
                const qint32 session = loginAnonymously(client);
                for (int i = 0; i < calls; ++i)
                    (execXml(client, session) ? succeeded : failed)++;
            } catch (const std::exception &e) {
                std::fprintf(stderr, "client failed: %s\n", e.what());
                // A thrown error ends this client's remaining calls but adds only one to failed.
                ++failed;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    // The time covers everything from thread start to the last join, logins included.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    server.terminate();
    server.waitForFinished(5000);

    std::printf("%d clients x %d ExecXML calls: %d succeeded, %d failed in %.2f s, %.0f calls/s\n", clients, calls,
        succeeded.load(), failed.load(), seconds, succeeded / seconds);
    // Both counters are checked, so 4 clients with 50 calls each must give exactly 200 successes
    // and no failures.
    return failed == 0 && succeeded == clients * calls ? 0 : 1;
}
