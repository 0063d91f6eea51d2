#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

/// What the test server saw of one request.
struct SeenRequest
{
    QString Method;
    QString Target;
    QMap<QString, QString> Headers; ///< names in lower case
    QByteArray Body;
    int RemotePort = 0;
};

/// The answer a handler gives.
struct ServerAnswer
{
    int Status = 200;
    QByteArray Body;
    int DelayMs = 0;
};

/// An HTTP server on a free 127.0.0.1 port, on its own thread, for the length of a test.
/// Every POST goes to the handler; every request is recorded.
class TestHttpServer
{
public:
    using Handler = std::function<ServerAnswer(const SeenRequest &)>;

    explicit TestHttpServer(Handler handler);
    ~TestHttpServer();

    int Port() const { return m_port; }
    QString Url() const;
    QList<SeenRequest> Requests() const;
    void SetHandler(Handler handler);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
};

/// A port on 127.0.0.1 where nothing listens.
int ClosedPort();
