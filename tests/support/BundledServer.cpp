/*
 * Starts the server process with the data folder and waits up to 10 s for its first output line.
 * It builds a loopback URL from the text after that line's last colon, and the destructor
 * terminates the process and waits up to 5 s.
 */
#include "BundledServer.h"

BundledServer::BundledServer(const QString &program, const QString &dataDir)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, { QStringLiteral("--data"), dataDir });
    if (!m_process.waitForReadyRead(10000))
        return;
    // The server's first line is "listening HOST:PORT".
    const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
    m_url = QStringLiteral("http://127.0.0.1:%1/").arg(line.mid(line.lastIndexOf(QLatin1Char(':')) + 1));
}

BundledServer::~BundledServer()
{
    m_process.terminate();
    m_process.waitForFinished(5000);
}
