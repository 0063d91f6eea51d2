/*
 * Tests the string helpers: joining and splitting separated lists, case-insensitive lookup
 * including Cyrillic letters, case-sensitive prefix checks, and line-break normalizing.
 */
#include "StrUtil.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

TEST(StrUtil, ArrayToStringSkipsSeparatorsBeforeTheFirstNonEmptyElement)
{
    // A separator is written only once a non-empty element has been seen, so leading empties
    // vanish while later empties keep theirs; a trailing empty element still gets its separator.
    EXPECT_EQ(ArrayToString({ "", "a", "", "b" }, QStringLiteral(",")), QStringLiteral("a,,b"));
    EXPECT_EQ(ArrayToString({ "", "" }, QStringLiteral(",")), QString());
    EXPECT_EQ(ArrayToString({ "a", "b", "" }, QStringLiteral("; ")), QStringLiteral("a; b; "));
}

TEST(StrUtil, ArrayFindIgnoresLetterCaseAlsoInCyrillic)
{
    TStringArray array;
    AddArrayString(array, QStringLiteral("Alpha"));
    AddArrayString(array, QStringLiteral("Бюджет"));
    EXPECT_EQ(array.size(), 2);
    EXPECT_EQ(ArrayFind(array, QStringLiteral("ALPHA")), 0);
    EXPECT_EQ(ArrayFind(array, QStringLiteral("бюджет")), 1);
    EXPECT_EQ(ArrayFind(array, QStringLiteral("beta")), -1);
}

TEST(StrUtil, StrToStrArrayKeepsBlanksQuotesAndATrailingEmptyElement)
{
    EXPECT_TRUE(StrToStrArray(QString(), QLatin1Char(';')).isEmpty());
    // Parts are kept as they are, spaces and quotes included. A trailing separator yields a final
    // empty element, so ";" splits into two empties, while an empty string gives no elements.
    EXPECT_EQ(StrToStrArray(QStringLiteral(" a ;\"b\";"), QLatin1Char(';')), TStringArray({ " a ", "\"b\"", "" }));
    EXPECT_EQ(StrToStrArray(QStringLiteral(";"), QLatin1Char(';')), TStringArray({ "", "" }));
}

TEST(StrUtil, StartsWithIsCaseSensitiveAndEmptyPrefixMatches)
{
    EXPECT_TRUE(StartsWith(QStringLiteral("job started: 5"), QStringLiteral("job started:")));
    EXPECT_FALSE(StartsWith(QStringLiteral("Job started: 5"), QStringLiteral("job")));
    EXPECT_TRUE(StartsWith(QString(), QString()));
    EXPECT_FALSE(StartsWith(QStringLiteral("ab"), QStringLiteral("abc")));
}

TEST(StrUtil, NormalizeLineBreaksAddsMissingCarriageReturnsOnly)
{
    EXPECT_EQ(NormalizeLineBreaks(QStringLiteral("a\nb\r\nc\n")), QStringLiteral("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(NormalizeLineBreaks(QStringLiteral("\n")), QStringLiteral("\r\n"));
    // A lone CR is left alone, and an existing CR LF is not doubled.
    EXPECT_EQ(NormalizeLineBreaks(QStringLiteral("a\rb")), QStringLiteral("a\rb"));
}

} // namespace
