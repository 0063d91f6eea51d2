/*
 * Runs an HTTP server for tests on a free loopback port, on its own thread. The constructor
 * registers one POST route that matches any path, binds the server and starts listening on a
 * worker thread, and returns only once the server is running. Each POST is turned into a
 * SeenRequest and appended to the shared list under the mutex, then answered by the handler. The
 * destructor stops the server and joins the thread.
 */
#include "TestHttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

// State shared by the test thread and the server thread; the mutex guards requests and handler.
class TestHttpServer::Impl
{
public:
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    QList<SeenRequest> requests;
    Handler handler;
};

TestHttpServer::TestHttpServer(Handler handler)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->handler = std::move(handler);
    Impl *impl = m_impl.get();
    // The lambda keeps the raw Impl pointer. This holds because the destructor joins the server
    // thread before the unique_ptr frees Impl.
    impl->server.Post(R"(.*)", [impl](const httplib::Request &request, httplib::Response &response) {
        SeenRequest seen;
        seen.Method = QString::fromStdString(request.method);
        seen.Target = QString::fromStdString(request.target);
        for (const auto &[name, value] : request.headers)
            seen.Headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
        seen.Body = QByteArray::fromStdString(request.body);
        seen.RemotePort = request.remote_port;
        // The handler is copied under the lock and called after it is released. A slow handler or
        // a DelayMs sleep therefore never blocks Requests() or SetHandler(), and a handler swapped
        // mid-request only affects later requests.
        Handler current;
        {
            std::lock_guard lock(impl->mutex);
            impl->requests.append(seen);
            current = impl->handler;
        }
        const ServerAnswer answer = current(seen);
        if (answer.DelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.DelayMs));
        response.status = answer.Status;
        response.set_content(answer.Body.toStdString(), "application/octet-stream");
    });
    impl->server.set_tcp_nodelay(true);
    // Binding here, before the thread starts, lets m_port be known as soon as the constructor
    // returns.
    m_port = impl->server.bind_to_any_port("127.0.0.1");
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // Without this wait, a request sent right after construction could reach a server that is not
    // yet accepting.
    while (!impl->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer()
{
    // stop() makes listen_after_bind() return, so the join below can finish.
    m_impl->server.stop();
    m_impl->thread.join();
}

QString TestHttpServer::Url() const
{
    return QStringLiteral("http://127.0.0.1:%1/ulmar").arg(m_port);
}

QList<SeenRequest> TestHttpServer::Requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

void TestHttpServer::SetHandler(Handler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->handler = std::move(handler);
}

int ClosedPort()
{
    // Bound and closed again: the port was free a moment ago and nothing listens on it.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address has port 0, so the kernel picks a free port; getsockname reads back which
    // one.
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}
