/*
 * Converts TDateTime to and from the server's date/time text with fixed digit positions. Writing
 * pads each part with zeros and drops the zero date or the midnight time. Reading picks the layout
 * from the text's length alone.
 */
#include "NStringUtils.h"

#include "Exceptions.h"
#include "Format.h"

namespace Zelkan {

namespace {

QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Characters first..last, 1-based as the format is described.
int field(const QString &text, int first, int last)
{
    // A field that is not a number makes StrToInt raise, so malformed digits fail rather than read
    // as zero.
    return StrToInt(text.mid(first - 1, last - first + 1));
}

TDateTime readDate(const QString &text)
{
    return EncodeDate(field(text, 1, 4), field(text, 6, 7), field(text, 9, 10));
}

} // namespace

QString DateTimeToNString(TDateTime value)
{
    static const QString zeroDate = QStringLiteral("1899-12-30");
    static const QString zeroTime = QStringLiteral("00:00:00.000");
    const TDateTimeParts p = DecodeDateTime(value);
    const QString date
        = padded(p.Year, 4) + QLatin1Char('-') + padded(p.Month, 2) + QLatin1Char('-') + padded(p.Day, 2);
    const QString time = padded(p.Hour, 2) + QLatin1Char(':') + padded(p.Minute, 2) + QLatin1Char(':')
        + padded(p.Second, 2) + QLatin1Char('.') + padded(p.MSec, 3);
    // The zero day at noon gives "12:00:00.000", a midnight gives only the date, and the zero
    // value gives the empty text.
    if (date == zeroDate)
        return time == zeroTime ? QString() : time;
    return time == zeroTime ? date : date + QLatin1Char('T') + time;
}

TDateTime NStringToDateTime(const QString &text)
{
    switch (text.size()) {
    case 0:
        return 0;
    case 10:
        return readDate(text);
    case 12:
        // Layout "HH:MM:SS.ZZZ": the milliseconds are everything from the tenth character on.
        return EncodeTime(field(text, 1, 2), field(text, 4, 5), field(text, 7, 8), StrToInt(text.mid(9)));
    case 21:
    case 22:
    case 23:
        // The date is taken from characters 1 to 10, the "T" is skipped, and the milliseconds run
        // from character 21 to the end; a length of 21 with ".5" reads 5 ms, not 500.
        return ComposeDateTime(readDate(text),
            EncodeTime(field(text, 12, 13), field(text, 15, 16), field(text, 18, 19), StrToInt(text.mid(20))));
    default:
        throw Exception(Format(QStringLiteral("Can not convert string to TDateTime: %s"), { text }));
    }
}

} // namespace Zelkan
