/*
 * Gzip-compresses texts and byte blocks and marks them with the prefix "gzipv1" or "gzipv2", so
 * readers can tell them from plain data. Decompressed texts add to running totals of received
 * sizes, which are logged once when the application exits.
 */
#include "CompressionUtils.h"

#include "KsFileUtils.h"
#include "Utils.h"
#include "ZLibStreams.h"

#include <QCoreApplication>

namespace Zelkan {

namespace {

const QString kTextPrefix = QStringLiteral("gzipv1");
const QByteArray kBytesPrefix = QByteArrayLiteral("gzipv2");

qint64 receivedTotal = 0;
qint64 uncompressedTotal = 0;

void logTotals()
{
    try {
        LogRecord(
            QStringLiteral("recieved %1 bytes. The uncompressed size is %2").arg(receivedTotal).arg(uncompressedTotal));
    } catch (const std::exception &) {
        // The program is ending; a log that cannot be written has nobody left to tell.
    }
}

void countReceived(qint64 compressed, qint64 uncompressed)
{
    // Registered on the first count, so the totals are logged only if some compressed text was
    // ever decompressed.
    static const bool registered = [] {
        qAddPostRoutine(logTotals);
        return true;
    }();
    Q_UNUSED(registered);
    receivedTotal += compressed;
    uncompressedTotal += uncompressed;
}

} // namespace

QString CompressString(const QString &Text)
{
    return kTextPrefix + BytesToBase64(GZipCompress(Text.toUtf8()));
}

bool IsCompressedString(const QString &Text)
{
    return Text.startsWith(kTextPrefix);
}

QString DecompressString(const QString &Text)
{
    if (!IsCompressedString(Text))
        return Text;
    const QByteArray member = Base64ToBytes(Text.mid(kTextPrefix.size()));
    QByteArray bytes = GZipDecompress(member);
    // QString::fromUtf8 on a char pointer stops at the first zero byte, so text after an embedded
    // zero is dropped; the uncompressed total includes the added byte.
    bytes.append('\0');
    countReceived(member.size(), bytes.size());
    return QString::fromUtf8(bytes.constData()); // up to the zero
}

void CompressBytes(QByteArray &Bytes)
{
    // An empty block stays empty and gets no prefix, so `BytesToText` reads it as empty text.
    if (!Bytes.isEmpty())
        Bytes = kBytesPrefix + GZipCompress(Bytes);
}

QString BytesToText(const QByteArray &Data)
{
    return Data.startsWith(kBytesPrefix) ? DecompressBytes(Data) : QString::fromUtf8(Data);
}

QString DecompressBytes(const QByteArray &Data)
{
    // Drops the prefix length without checking it; `BytesToText` calls this only after seeing the
    // prefix.
    QByteArray bytes = GZipDecompress(Data.mid(kBytesPrefix.size()));
    qsizetype end = bytes.size();
    // Trailing bytes below 33 (blanks, line breaks, zeros) are cut before decoding.
    while (end > 0 && static_cast<unsigned char>(bytes.at(end - 1)) < 33)
        --end;
    bytes.truncate(end);
    return QString::fromUtf8(bytes);
}

qint64 CompressedBytesReceived()
{
    return receivedTotal;
}

qint64 UncompressedBytesReceived()
{
    return uncompressedTotal;
}

} // namespace Zelkan
