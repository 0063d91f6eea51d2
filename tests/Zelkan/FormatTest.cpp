/*
 * Tests Format against a table of directives run as one parameterized test per row, then the
 * conversion errors and the strict integer parsers TryStrToInt, StrToIntDef and StrToInt.
 */
#include "Format.h"

#include "Exceptions.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

struct FormatCase
{
    // Names the generated test and is all that PrintTo shows of a row.
    const char *name;
    const char *format;
    QVariantList args;
    const char *expected;
};

// Lets a failing row print its name instead of the raw bytes of the struct.
void PrintTo(const FormatCase &c, std::ostream *out)
{
    *out << c.name;
}

class FormatDirectives : public testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatDirectives, FormatLikeThePlatform)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatDirectives,
    testing::Values(FormatCase { "text", "Путь: %s", { QStringLiteral("C:\\a") }, "Путь: C:\\a" },
        FormatCase { "signed_decimals", "%d из %d", { 3, -7 }, "3 из -7" },
        FormatCase { "precision_and_width_of_integers", "%.4d|%5d|%-5d|", { 42, 42, 42 }, "0042|   42|42   |" },
        FormatCase { "hexadecimal_upper_case", "%x", { 255 }, "FF" },
        FormatCase { "fixed_point_rounds", "%.2f", { 2.005 }, "2.00" },
        FormatCase { "fixed_point_default_two_digits", "%f", { 1.5 }, "1.50" },
        FormatCase { "thousands_separated_by_blank", "%n", { -1234567.891 }, "-1 234 567.89" },
        FormatCase { "exponent_three_digits", "%e", { 1500.0 }, "1.50000000000000E+003" },
        FormatCase { "general_shortest", "%g", { 0.5 }, "0.5" },
        FormatCase { "text_precision_truncates", "%.3s", { QStringLiteral("abcdef") }, "abc" },
        FormatCase {
            "argument_index_moves_the_cursor", "%1:s %0:s %s", { QStringLiteral("a"), QStringLiteral("b") }, "b a b" },
        FormatCase { "width_from_argument", "%*d", { 4, 7 }, "   7" },
        FormatCase { "percent_sign", "100%%", {}, "100%" }),
    [](const testing::TestParamInfo<FormatCase> &row) { return std::string(row.param.name); });

TEST(Format, DirectiveThatDoesNotFitItsArgumentRaisesConversionError)
{
    // A text for %d, too few arguments, an unknown directive and a lone trailing % each raise
    // EConvertError.
    EXPECT_THROW(Format(QStringLiteral("%d"), { QStringLiteral("x") }), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%s %s"), { QStringLiteral("x") }), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%q"), { 1 }), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("50%"), {}), EConvertError);
}

TEST(StrToInt, DecimalWithBlanksInFrontAndASignOnly)
{
    qint32 v = 0;
    // Blanks in front and a minus sign are accepted, and the lowest 32-bit value fits.
    EXPECT_TRUE(TryStrToInt(QStringLiteral("  -12"), v));
    EXPECT_EQ(v, -12);
    EXPECT_TRUE(TryStrToInt(QStringLiteral("-2147483648"), v));
    EXPECT_EQ(v, INT32_MIN);
    // Empty text, a bare sign, blanks after the digits, letters, a hex prefix and values past the
    // 32-bit range are all refused.
    for (const char *bad : { "", " ", "-", "12 ", "1a", "0x10", "2147483648", "99999999999999999999" })
        EXPECT_FALSE(TryStrToInt(QString::fromLatin1(bad), v)) << bad;
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), -1), -1);
    // StrToIntDef gives the default for bad text, while StrToInt raises EConvertError.
    EXPECT_THROW(StrToInt(QStringLiteral("x")), EConvertError);
}

} // namespace
