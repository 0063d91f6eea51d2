#pragma once

#include "ZelkanExport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace Zelkan {

/// The workstation's single-byte ("ANSI") code page, Windows-1251. It carries the wire
/// Strings of the HTTP frame, the log file and the bytes of the password digest, so all
/// three agree with what the server expects.

/// Encodes to Windows-1251; a character the code page lacks becomes one "?".
ZELKAN_EXPORT QByteArray ToAnsi(const QString &text);

/// Decodes Windows-1251 bytes; every byte maps to exactly one character.
ZELKAN_EXPORT QString FromAnsi(QByteArrayView bytes);

} // namespace Zelkan
