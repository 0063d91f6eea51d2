#pragma once

#include "ZelkanExport.h"

#include <QByteArray>
#include <QString>

namespace Zelkan {

/// The compressed forms of XML texts on the transport that asks for them: "gzipv1"
/// followed by the Base64 text of a gzip member of the UTF-8 bytes, and the binary
/// "gzipv2" followed by the member itself. Corrupt members raise EZDecompressionError.

/// The "gzipv1" form of the text.
ZELKAN_EXPORT QString CompressString(const QString &Text);

/// The text begins with "gzipv1".
ZELKAN_EXPORT bool IsCompressedString(const QString &Text);

/// The text of a "gzipv1" form; any other text unchanged. Counts the compressed and
/// uncompressed bytes for the process's totals.
ZELKAN_EXPORT QString DecompressString(const QString &Text);

/// Replaces non-empty bytes by their "gzipv2" form.
ZELKAN_EXPORT void CompressBytes(QByteArray &Bytes);

/// The text of a "gzipv2" form, or the UTF-8 text of any other bytes.
ZELKAN_EXPORT QString BytesToText(const QByteArray &Data);

/// The text of a "gzipv2" form, without the trailing blanks and control characters.
ZELKAN_EXPORT QString DecompressBytes(const QByteArray &Data);

/// Bytes received in compressed texts (after Base64) and their uncompressed size, for the
/// whole process. The totals are logged when the program ends.
ZELKAN_EXPORT qint64 CompressedBytesReceived();
ZELKAN_EXPORT qint64 UncompressedBytesReceived();

} // namespace Zelkan
