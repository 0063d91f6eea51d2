#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

/// Files that results announce by transfer id and that the client then fetches in parts.
/// Safe for several threads.
class TTransferTable
{
public:
    /// Keeps the bytes under a new id and returns it.
    QString Add(const QByteArray &bytes);
    /// Up to `length` bytes from the 1-based offset `from`; nothing for an unknown id.
    std::optional<QByteArray> Part(const QString &id, qint64 from, qint64 length);
    void Drop(const QString &id);

private:
    QHash<QString, QByteArray> m_files;
    qint64 m_next = 0;
    std::mutex m_mutex;
};
