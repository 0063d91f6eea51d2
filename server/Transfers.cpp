/*
 * Holds byte blobs in memory under ids T1, T2 and so on, serves 1-based slices of them (from 1
 * with length 10 gives the first ten bytes), and forgets a blob on Drop.
 */
#include "Transfers.h"

QString TTransferTable::Add(const QByteArray &bytes)
{
    std::lock_guard lock(m_mutex);
    const QString id = QStringLiteral("T%1").arg(++m_next);
    m_files.insert(id, bytes);
    return id;
}

std::optional<QByteArray> TTransferTable::Part(const QString &id, qint64 from, qint64 length)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_files.constFind(id);
    if (found == m_files.constEnd() || from < 1 || length < 0)
        return std::nullopt;
    return found->mid(from - 1, length);
}

void TTransferTable::Drop(const QString &id)
{
    std::lock_guard lock(m_mutex);
    m_files.remove(id);
}
