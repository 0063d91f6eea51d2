#pragma once

#include "ZelkanExport.h"

#include <QDateTime>
#include <QString>

namespace Zelkan {

/// The date/time value of the system: days since 30 December 1899 (the zero day) in the
/// whole part, the time of day as a fraction of a day. A value before the zero day
/// keeps its time of day as the absolute value of the fraction.
using TDateTime = double;

struct TDateTimeParts
{
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MSec = 0;
};

/// The value of a calendar day; raises EConvertError "Invalid argument to date encode"
/// for a day that does not exist (years 1 to 9999).
ZELKAN_EXPORT TDateTime EncodeDate(int year, int month, int day);

/// The fraction of a time of day; raises EConvertError "Invalid argument to time encode"
/// outside 00:00:00.000 to 23:59:59.999.
ZELKAN_EXPORT TDateTime EncodeTime(int hour, int minute, int second, int msec);

/// Joins a day and a time of day, also for days before the zero day.
ZELKAN_EXPORT TDateTime ComposeDateTime(TDateTime date, TDateTime time);

/// Splits a value into calendar day and time of day, rounded to the millisecond.
ZELKAN_EXPORT TDateTimeParts DecodeDateTime(TDateTime value);

/// The value of a local Qt date and time.
ZELKAN_EXPORT TDateTime FromQDateTime(const QDateTime &value);

/// The local date and time now.
ZELKAN_EXPORT TDateTime Now();

/// The process's date/time text: "dd.mm.yyyy hh:mm:ss" (31.12.2014 13:45:07), the date
/// alone at midnight.
ZELKAN_EXPORT QString DateTimeToStr(TDateTime value);

} // namespace Zelkan
