#pragma once

#include "DateTime.h"
#include "ZelkanExport.h"

#include <QString>

namespace Zelkan {

/// The date/time text exchanged with the server: "YYYY-MM-DD", "T", "HH:MM:SS.ZZZ".
/// The date part is left out on the zero day, the time part at midnight; the zero
/// value gives the empty text.
ZELKAN_EXPORT QString DateTimeToNString(TDateTime value);

/// Reads the text by its length alone, digits at fixed places: "" (zero value),
/// 10 (date), 12 (time), 21 to 23 (date, time, 1 to 3 millisecond digits taken as
/// milliseconds). Any other length raises Exception
/// "Can not convert string to TDateTime: <text>"; a field that is not a number or a day
/// or time that does not exist raises EConvertError.
ZELKAN_EXPORT TDateTime NStringToDateTime(const QString &text);

} // namespace Zelkan
