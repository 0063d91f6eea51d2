/*
 * Converts between calendar dates and times and the TDateTime day count, in which the whole part
 * counts days from 30 December 1899 and the fraction is the time of day. Encoding goes through
 * Qt's Julian day numbers and decoding goes back through them, rounding to the millisecond.
 * DateTimeToStr builds its text from the parts that DecodeDateTime returns.
 */
#include "DateTime.h"

#include "Exceptions.h"

#include <QDate>

#include <cmath>

namespace Zelkan {

namespace {

// Milliseconds per day (86,400,000); it scales the day fraction to milliseconds and back.
constexpr qint64 kMSecsPerDay = 24LL * 60 * 60 * 1000;

qint64 zeroDayJulian()
{
    // The Julian day number of the zero day, computed once; subtracting it makes 30.12.1899 day 0
    // and 1.1.1900 day 2.
    static const qint64 julian = QDate(1899, 12, 30).toJulianDay();
    return julian;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

TDateTime EncodeDate(int year, int month, int day)
{
    // The year range is checked separately because QDate accepts years outside 1 to 9999.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return static_cast<double>(QDate(year, month, day).toJulianDay() - zeroDayJulian());
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    const qint64 ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    // For example, 12:00:00.000 is 43,200,000 ms, or 0.5 of a day.
    return static_cast<double>(ms) / kMSecsPerDay;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    // A day before the zero day stores its time as a positive offset, so it is subtracted: day -1
    // with time 0.25 gives -1.25.
    return date < 0 ? date - time : date + time;
}

TDateTimeParts DecodeDateTime(TDateTime value)
{
    double whole = std::trunc(value);
    // The absolute value of the fraction is taken so that negative values decode the same way:
    // -1.25 has whole part -1 and 21,600,000 ms, which is 29.12.1899 06:00.
    qint64 ms = std::llround(std::fabs(value - whole) * kMSecsPerDay);
    // For example, 0.99999999999 rounds to 86,400,000 ms, so the value becomes 31.12.1899
    // 00:00:00.000.
    if (ms >= kMSecsPerDay) { // rounding reached the next day, away from the zero day
        ms -= kMSecsPerDay;
        whole += value < 0 ? -1 : 1;
    }
    const QDate date = QDate::fromJulianDay(zeroDayJulian() + static_cast<qint64>(whole));
    TDateTimeParts parts;
    parts.Year = date.year();
    parts.Month = date.month();
    parts.Day = date.day();
    parts.Hour = static_cast<int>(ms / 3600000);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.MSec = static_cast<int>(ms % 1000);
    return parts;
}

TDateTime FromQDateTime(const QDateTime &value)
{
    // The value is converted to local time first; EncodeDate raises EConvertError for years
    // outside 1 to 9999.
    const QDateTime local = value.toLocalTime();
    const QTime t = local.time();
    return ComposeDateTime(EncodeDate(local.date().year(), local.date().month(), local.date().day()),
        EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
}

TDateTime Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

QString DateTimeToStr(TDateTime value)
{
    const TDateTimeParts p = DecodeDateTime(value);
    QString text = twoDigits(p.Day) + QLatin1Char('.') + twoDigits(p.Month) + QLatin1Char('.')
        + QStringLiteral("%1").arg(p.Year, 4, 10, QLatin1Char('0'));
    // Milliseconds only decide whether a time is written at all; the text shows whole seconds, so
    // 0.5 gives "30.12.1899 12:00:00".
    if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.MSec != 0)
        text += QLatin1Char(' ') + twoDigits(p.Hour) + QLatin1Char(':') + twoDigits(p.Minute) + QLatin1Char(':')
            + twoDigits(p.Second);
    return text;
}

} // namespace Zelkan
