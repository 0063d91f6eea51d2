#pragma once

#include "Exceptions.h"
#include "ZelkanExport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace Zelkan {

/// The server refused the connection (nothing listens at the address).
class ZELKAN_EXPORT EConnectionRefused : public Exception
{
public:
    using Exception::Exception;
    ZELKAN_EXCEPTION_CLASS(EConnectionRefused)
};

/// Any other failure of an HTTP exchange: name resolution, TLS, a broken connection, a
/// time-out.
class ZELKAN_EXPORT ENetworkError : public Exception
{
public:
    using Exception::Exception;
    ZELKAN_EXCEPTION_CLASS(ENetworkError)
};

/// The server answered with an HTTP error status; the message is the status line.
class ZELKAN_EXPORT EHttpProtocolError : public Exception
{
public:
    EHttpProtocolError(int status, const QString &message)
        : Exception(message)
        , m_status(status)
    {
    }
    ZELKAN_EXCEPTION_CLASS(EHttpProtocolError)
    int Status() const { return m_status; }

private:
    int m_status;
};

struct THttpProxy
{
    QString Host;
    int Port = 80;
    QString User;
    QString Password;
    /// Send basic credentials with the first request instead of waiting for a challenge.
    bool BasicAtOnce = false;
};

/// An HTTP client for the transport: POSTs a binary body and returns the answer's body.
/// Requests carry only the user agent besides what HTTP itself needs (no content type,
/// no accept list, no "Expect"). https URLs verify the server's certificate. Connections
/// are kept and reused.
///
/// A request blocks its caller but not the program: a nested event loop runs while it
/// waits, so timers fire and windows repaint, and a request started from such a timer is
/// served alongside.
class ZELKAN_EXPORT THttpClient
{
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient &) = delete;
    THttpClient &operator=(const THttpClient &) = delete;

    void SetUserAgent(const QString &agent);
    void SetProxy(const THttpProxy &proxy);

    /// Posts `body` to `url` and returns the answer's body. Raises EConnectionRefused,
    /// EHttpProtocolError for a status of 400 or more, ENetworkError otherwise.
    QByteArray Post(const QString &url, const QByteArray &body);

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};

} // namespace Zelkan
