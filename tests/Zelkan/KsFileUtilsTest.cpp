/*
 * Checks the KsFileUtils helpers by exact outputs: Base64 encoding with CRLF line breaks, a
 * decoder that skips characters outside its alphabet, NormalizeFileName over a table of path cases
 * run as a parameterised suite, and MD5Hex digests.
 */
#include "KsFileUtils.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

QByteArray bytesUpTo(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}

TEST(Base64, LineBreakAfterEvery76CharactersIncludingAFullLastLine)
{
    EXPECT_EQ(BytesToBase64({}), QString());
    EXPECT_EQ(BytesToBase64("ab"), QStringLiteral("YWI="));
    const QString line = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4");
    // 57 bytes encode to exactly 76 characters, one full line, and the CRLF is still written after
    // it. One more byte starts a second line.
    EXPECT_EQ(BytesToBase64(bytesUpTo(57)), line + QStringLiteral("\r\n"));
    EXPECT_EQ(BytesToBase64(bytesUpTo(58)), line + QStringLiteral("\r\nOQ=="));
}

TEST(Base64, DecoderSkipsEverythingOutsideTheAlphabet)
{
    const QByteArray data = bytesUpTo(200);
    EXPECT_EQ(Base64ToBytes(BytesToBase64(data)), data);
    // Spaces, tab, the exclamation mark and CRLF lie outside the alphabet and are dropped before
    // decoding.
    EXPECT_EQ(Base64ToBytes(QStringLiteral(" Y W\tI= !\r\n")), QByteArray("ab"));
    EXPECT_EQ(Base64ToBytes(QStringLiteral("YQ==YWI=")), QByteArray("aab")) << "padded pieces in a row";
    EXPECT_EQ(Base64ToBytes(QStringLiteral("Y")), QByteArray()) << "a lone character carries no byte";
    EXPECT_EQ(Base64ToBytes(QStringLiteral("ЖЖ@@")), QByteArray());
}

struct PathCase
{
    const char *name;
    const char *path;
    const char *expected;
};

// Lets gtest print a failing case by its name.
void PrintTo(const PathCase &c, std::ostream *out)
{
    *out << c.name;
}

class NormalizeFileNameCases : public testing::TestWithParam<PathCase>
{
};

TEST_P(NormalizeFileNameCases, GivesTheSystemForm)
{
    EXPECT_EQ(NormalizeFileName(QString::fromLatin1(GetParam().path)), QString::fromLatin1(GetParam().expected));
}

// Slashes become backslashes and a trailing backslash is dropped. Runs of backslashes shrink by
// pairs from the left, so three become two. A leading pair marks a network path and is kept,
// except when nothing follows it. Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(Paths, NormalizeFileNameCases,
    testing::Values(PathCase { "empty", "", "" },
        PathCase { "forward_slashes_and_trailing_backslash", "C:/Client/Bin/", "C:\\Client\\Bin" },
        PathCase { "drive_root_loses_backslash", "C:\\", "C:" },
        PathCase { "network_path_keeps_leading_pair", "\\\\server\\share\\\\dir\\\\", "\\\\server\\share\\dir" },
        PathCase { "forward_slash_network_path", "//server/share/", "\\\\server\\share" },
        PathCase { "pairs_left_to_right", "a\\\\\\b", "a\\\\b" }, PathCase { "lone_backslash_stays", "\\", "\\" },
        PathCase { "leading_pair_alone", "\\\\", "\\" }),
    [](const testing::TestParamInfo<PathCase> &row) { return std::string(row.param.name); });

TEST(MD5Hex, DigestOfUtf16LittleEndianBytesInUpperCase)
{
    EXPECT_EQ(MD5Hex(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(MD5Hex(QStringLiteral("abc")), QStringLiteral("CE1473CF80C6B3FDA8E3DFC006ADC315"));
    EXPECT_EQ(MD5Hex(QStringLiteral("Счёт")), QStringLiteral("48DD03687EE8D6BE2908F948799F956B"));
}

} // namespace
