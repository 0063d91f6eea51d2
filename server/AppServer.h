#pragma once

#include "ServerData.h"
#include "ServerJobs.h"
#include "Sessions.h"

#include <QByteArray>
#include <QString>

#include <memory>

/// The bundled application server: answers the client's HTTP frames (tasks 1 to 11)
/// from the data folder, serving many clients at once. One log line per request goes to
/// the standard error stream.
class TAppServer
{
public:
    /// Loads the data folder; raises std::runtime_error when it cannot be loaded.
    explicit TAppServer(const QString &dataDir);
    ~TAppServer();

    struct TAnswer
    {
        int Status = 200;
        QByteArray Body;
    };

    /// The answer to one request body.
    TAnswer Handle(const QByteArray &body);

    /// Binds to host:port (port 0 picks a free one) and returns the port; -1 on failure.
    int Bind(const QString &host, int port);
    /// Serves until `Stop`.
    void Run();
    void Stop();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
