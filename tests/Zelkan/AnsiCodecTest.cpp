/*
 * Checks the conversion between QString and the single-byte code page: every byte value
 * round-trips, code-page letters and punctuation map to their bytes, and a character outside the
 * page turns into one '?'.
 */
#include "AnsiCodec.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

TEST(AnsiCodec, EveryByteRoundTrips)
{
    // Each of the 256 byte values must decode to exactly one character and encode back to the same
    // byte.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = FromAnsi(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(ToAnsi(text), all);
}

TEST(AnsiCodec, CyrillicAndPunctuationOfTheCodePage)
{
    // The digit 1 is written as \x31 because a hex escape would otherwise swallow it into \xB9.
    EXPECT_EQ(ToAnsi(QStringLiteral("Ёж №1 — «да» €")), QByteArray("\xA8\xE6 \xB9\x31 \x97 \xAB\xE4\xE0\xBB \x88"));
    EXPECT_EQ(FromAnsi(QByteArray("\xC0\xFF")), QStringLiteral("Ая"));
}

TEST(AnsiCodec, CharacterOutsideTheCodePageBecomesOneQuestionMark)
{
    EXPECT_EQ(ToAnsi(QStringLiteral("a中b")), QByteArray("a?b"));
    // A four-byte UTF-8 character is two UTF-16 units in a QString, yet it must give a single '?',
    // not two.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y")); // surrogate pair
}

} // namespace
