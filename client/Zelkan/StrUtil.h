#pragma once

#include "ZelkanExport.h"

#include <QString>
#include <QStringList>

namespace Zelkan {

/// A growable list of strings.
using TStringArray = QStringList;

/// Joins the elements with the separator; a separator is only written once the result
/// is not empty, so leading empty elements leave nothing behind ("", a, "", b → a,,b).
ZELKAN_EXPORT QString ArrayToString(const TStringArray &array, const QString &separator);

/// Appends the text as the last element.
ZELKAN_EXPORT void AddArrayString(TStringArray &array, const QString &text);

/// Index of the first element equal to the text without regard to letter case, or -1.
ZELKAN_EXPORT int ArrayFind(const TStringArray &array, const QString &text);

/// Splits at every delimiter, keeping blanks and quotes; "" gives no element, a text
/// ending in the delimiter ends with an empty element.
ZELKAN_EXPORT TStringArray StrToStrArray(const QString &text, QChar delimiter);

/// The text begins with the prefix, case-sensitive; an empty prefix always matches.
ZELKAN_EXPORT bool StartsWith(const QString &text, const QString &prefix);

/// Every line feed not preceded by a carriage return becomes CR LF.
ZELKAN_EXPORT QString NormalizeLineBreaks(const QString &text);

} // namespace Zelkan
