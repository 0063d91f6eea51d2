#pragma once

#include "ZelkanExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

namespace Zelkan {

/// The workstation's single-byte ("ANSI") code page, Windows-1251. It carries the wire
/// Strings of the HTTP frame, the log file and the bytes of the password digest, so all
/// three agree with what the server expects.

/// Encodes to Windows-1251; a character the code page lacks becomes one "?".
ZELKAN_EXPORT QByteArray ToAnsi(const QString &text);

/// Decodes Windows-1251 bytes; every byte maps to exactly one character.
ZELKAN_EXPORT QString FromAnsi(QByteArrayView bytes);

/// The number of bytes `ToAnsi` makes of the text.
ZELKAN_EXPORT qsizetype AnsiLength(QStringView text);

/// Encodes the text piece by piece into `buffer` (of at least one byte) and hands each
/// filled piece to `sink`, so a long text never needs its whole encoding at once.
ZELKAN_EXPORT void ToAnsiPieces(
    QStringView text, QByteArray &buffer, const std::function<void(const char *, qsizetype)> &sink);

/// Decodes the bytes onto the end of `text`.
ZELKAN_EXPORT void AppendFromAnsi(QString &text, QByteArrayView bytes);

} // namespace Zelkan
