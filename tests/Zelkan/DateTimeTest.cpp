/*
 * Tests the date-time value kept as a double: the whole part counts days from day zero and the
 * fraction is the time of day, so encoding, decoding and formatting must agree on that layout and
 * refuse impossible dates and times.
 */
#include "DateTime.h"

#include "Exceptions.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

TEST(DateTime, ZeroDayIsThe30thOfDecember1899)
{
    // Two days after day zero gives 2.0, and noon is half a day.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

TEST(DateTime, DaysBeforeTheZeroDayKeepTheirTimeOfDay)
{
    const TDateTime value = ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0));
    // Before day zero the time is added away from zero: day -1 at 6:00 is -(1 + 0.25) = -1.25, and
    // decoding restores both day and hour.
    EXPECT_EQ(value, -1.25);
    const TDateTimeParts p = DecodeDateTime(value);
    EXPECT_EQ(p.Day, 29);
    EXPECT_EQ(p.Hour, 6);
}

TEST(DateTime, RoundingToTheMillisecondCarriesIntoTheNextDay)
{
    // 0.9999999999 of a day is 86399999.99136 ms, which rounds to 86400000 ms, a whole day, so the
    // result rolls into the next day, month and year.
    const TDateTimeParts p = DecodeDateTime(EncodeDate(2024, 12, 31) + 0.9999999999);
    EXPECT_EQ(p.Year, 2025);
    EXPECT_EQ(p.Month, 1);
    EXPECT_EQ(p.Day, 1);
    EXPECT_EQ(p.Hour, 0);
    EXPECT_EQ(p.MSec, 0);
}

TEST(DateTime, TextOfTheProcessOmitsMidnight)
{
    // Milliseconds are not shown, and a value at exactly midnight prints the date alone.
    EXPECT_EQ(DateTimeToStr(ComposeDateTime(EncodeDate(2014, 12, 31), EncodeTime(13, 45, 7, 300))),
        QStringLiteral("31.12.2014 13:45:07"));
    EXPECT_EQ(DateTimeToStr(EncodeDate(2014, 12, 31)), QStringLiteral("31.12.2014"));
}

TEST(DateTime, EncodersRefuseWhatDoesNotExist)
{
    // A February 29 in a non-leap year, year 0, 1000 ms and a negative hour each raise
    // EConvertError.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(23, 59, 59, 1000), EConvertError);
    EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
}

} // namespace
