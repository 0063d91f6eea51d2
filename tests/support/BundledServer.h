#pragma once

#include <QProcess>
#include <QString>

/// The bundled server started as a child process on a free loopback port, stopped when the
/// object goes. Its log stays on the test's stderr.
class BundledServer
{
public:
    BundledServer(const QString &program, const QString &dataDir);
    ~BundledServer();
    BundledServer(const BundledServer &) = delete;
    BundledServer &operator=(const BundledServer &) = delete;

    /// "http://127.0.0.1:PORT/", or empty when the server printed no address in time.
    QString Url() const { return m_url; }

private:
    QProcess m_process;
    QString m_url;
};
