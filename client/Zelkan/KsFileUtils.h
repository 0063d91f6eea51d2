#pragma once

#include "ZelkanExport.h"

#include <QByteArray>
#include <QString>

namespace Zelkan {

/// Standard Base64 with "=" padding, a CR LF after every 76 output characters (also
/// after the last line when it is exactly 76 long).
ZELKAN_EXPORT QString BytesToBase64(const QByteArray &bytes);

/// Decodes Base64, skipping every character outside the alphabet (line breaks, blanks,
/// garbage); "=" closes the current group, so padded pieces may follow each other.
ZELKAN_EXPORT QByteArray Base64ToBytes(const QString &text);

/// The system's form of a path: "/" become "\", doubled backslashes after the first
/// character become one (a leading "\\" of a network path stays), trailing backslashes
/// are dropped while the path is at least two characters long.
ZELKAN_EXPORT QString NormalizeFileName(const QString &path);

/// The file system's form of a system path ("\" become "/"): the one place where a name
/// of the system turns into a path a file is opened by.
ZELKAN_EXPORT QString NativePath(const QString &path);

/// The path with every doubled "\" made single.
ZELKAN_EXPORT QString SingleBackslashes(QString path);

/// MD5 over the text's UTF-16LE bytes as 32 upper-case hexadecimal digits.
ZELKAN_EXPORT QString MD5Hex(const QString &text);

} // namespace Zelkan
