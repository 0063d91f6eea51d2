/*
 * Checks the round trip between TDateTime values and their fixed-width text forms.
 * DateTimeToNString writes one of four forms: empty for 0, a date when the time part is midnight,
 * a time when the day part is zero, and otherwise date, T and time. NStringToDateTime picks the
 * form by the text's length and reads digits at fixed positions. It raises a generic Exception for
 * other lengths, but EConvertError for impossible values or non-digits.
 */
#include "NStringUtils.h"

#include "Exceptions.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

// Builds a full date-time from calendar parts so that rows can state values as plain numbers.
TDateTime at(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return ComposeDateTime(EncodeDate(y, mo, d), EncodeTime(h, mi, s, ms));
}

TEST(DateTimeToNString, FourFormsByZeroDayAndMidnight)
{
    // A value of 0 writes as an empty string, and the reader maps empty text back to 0, which
    // decodes to 1899-12-30.
    EXPECT_EQ(DateTimeToNString(0), QString());
    EXPECT_EQ(DateTimeToNString(EncodeDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    EXPECT_EQ(DateTimeToNString(EncodeTime(14, 7, 9, 250)), QStringLiteral("14:07:09.250"));
    EXPECT_EQ(DateTimeToNString(at(2024, 3, 5, 14, 7, 9, 250)), QStringLiteral("2024-03-05T14:07:09.250"));
}

struct ReadCase
{
    const char *name;
    const char *text;
    int y, mo, d, h, mi, s, ms;
};

void PrintTo(const ReadCase &c, std::ostream *out)
{
    *out << c.name;
}

class NStringToDateTimeRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(NStringToDateTimeRead, ReadsDigitsAtFixedPlaces)
{
    const ReadCase &c = GetParam();
    const TDateTimeParts p = DecodeDateTime(NStringToDateTime(QString::fromLatin1(c.text)));
    EXPECT_EQ(p.Year, c.y);
    EXPECT_EQ(p.Month, c.mo);
    EXPECT_EQ(p.Day, c.d);
    EXPECT_EQ(p.Hour, c.h);
    EXPECT_EQ(p.Minute, c.mi);
    EXPECT_EQ(p.Second, c.s);
    EXPECT_EQ(p.MSec, c.ms);
}

// Length decides the form: 10 characters are a date, 12 a time, and 21 to 23 a date and time with
// one to three millisecond digits. Separators are skipped rather than checked. A short millisecond
// field is read as a plain number, so ".2" is 2 ms, not 200.
INSTANTIATE_TEST_SUITE_P(Lengths, NStringToDateTimeRead,
    testing::Values(ReadCase { "empty_is_zero", "", 1899, 12, 30, 0, 0, 0, 0 },
        ReadCase { "date", "2024-03-05", 2024, 3, 5, 0, 0, 0, 0 },
        ReadCase { "date_separators_not_checked", "2024/03/05", 2024, 3, 5, 0, 0, 0, 0 },
        ReadCase { "time", "14:07:09.250", 1899, 12, 30, 14, 7, 9, 250 },
        ReadCase { "date_and_time", "2024-03-05T14:07:09.250", 2024, 3, 5, 14, 7, 9, 250 },
        ReadCase { "two_millisecond_digits", "2024-03-05T14:07:09.25", 2024, 3, 5, 14, 7, 9, 25 },
        ReadCase { "one_digit_is_milliseconds_not_tenths", "2024-03-05T14:07:09.2", 2024, 3, 5, 14, 7, 9, 2 },
        ReadCase { "last_millisecond_of_a_year", "1999-12-31T23:59:59.999", 1999, 12, 31, 23, 59, 59, 999 }),
    [](const testing::TestParamInfo<ReadCase> &row) { return std::string(row.param.name); });

TEST(NStringToDateTime, RoundTripsEveryFormOfTheWriter)
{
    for (const TDateTime value :
        { TDateTime(0), EncodeDate(2024, 2, 29), EncodeTime(0, 0, 0, 1), at(2031, 1, 1, 23, 59, 59, 999) })
        EXPECT_EQ(NStringToDateTime(DateTimeToNString(value)), value) << DateTimeToNString(value).toStdString();
}

TEST(NStringToDateTime, RefusesOtherLengthsWithTheText)
{
    // These texts are 19, 20, 8 and 24 characters long, lengths the reader does not accept.
    // EConvertError is caught first, so only the generic Exception, whose message ends with the
    // text, passes.
    for (const char *text : { "2024-03-05T14:07:09", "2024-03-05T14:07:09.", "2024-3-5", "2024-03-05T14:07:09.2500" }) {
        try {
            NStringToDateTime(QString::fromLatin1(text));
            ADD_FAILURE() << text << " was accepted";
        } catch (const EConvertError &) {
            ADD_FAILURE() << text << " raised a conversion error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Can not convert string to TDateTime: ") + QString::fromLatin1(text));
        }
    }
}

TEST(NStringToDateTime, ImpossibleValuesAndNonDigitsAreConversionErrors)
{
    // These have accepted lengths, so they reach the digit and range checks: 29 February in a
    // non-leap year, month 13, hour 24, minute 60, a non-digit millisecond, letters and blanks.
    for (const char *text : { "2023-02-29", "2024-13-01", "24:00:00.000", "2024-03-05T14:60:09.250",
             "2024-03-05T14:07:09.2x", "abcd-ef-gh", "          " })
        EXPECT_THROW(NStringToDateTime(QString::fromLatin1(text)), EConvertError) << text;
}

} // namespace
