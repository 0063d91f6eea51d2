#pragma once

#include "ZelkanExport.h"

#include <QString>
#include <QVariantList>

namespace Zelkan {

/// Number and text conversions of the process. Their settings are fixed for every
/// workstation whatever its regional settings: decimal separator ".", thousand
/// separator " " (one space).

/// Formats like the classic printf-style format function of the platform:
/// "%" [index ":"] ["-"] [width] ["." precision] type, with the types d, u, x (integers),
/// e, f, g, n (floating point; n adds thousand separators) and s (text), "*" for a width
/// or precision taken from the arguments, and "%%" for a percent sign. Arguments are
/// variant values converted as the type asks. A directive that does not fit its
/// argument, or a missing argument, raises EConvertError
/// "Format '<format>' invalid or incompatible with argument".
ZELKAN_EXPORT QString Format(const QString &format, const QVariantList &args);

/// Reads a decimal integer: optional blanks in front, an optional sign, digits, nothing
/// after. False when the text is not such a number or does not fit 32 bits.
ZELKAN_EXPORT bool TryStrToInt(const QString &text, qint32 &value);

/// As TryStrToInt; raises EConvertError "'<text>' is not a valid integer value".
ZELKAN_EXPORT qint32 StrToInt(const QString &text);

/// As TryStrToInt, with `fallback` for a text that is not a number.
ZELKAN_EXPORT qint32 StrToIntDef(const QString &text, qint32 fallback);

} // namespace Zelkan
