/*
 * Tests the compressed text forms: CompressString gives a "gzipv1" prefix plus Base64 of a gzip
 * member, CompressBytes rewrites bytes in place under a "gzipv2" prefix, and the decoders undo
 * them, pass other input through and update the received-byte counters.
 */
#include "CompressionUtils.h"

#include "KsFileUtils.h"
#include "QtPrinters.h"
#include "ZLibStreams.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

const QString kText = QStringLiteral("<TASK action=\"x\">Бюджет &amp; план</TASK>");

// The member's header is pinned: magic and method bytes, no flags and a zero modification time.
TEST(CompressionUtils, TextFormIsPrefixBase64OfAGzipMemberOfUtf8)
{
    const QString packed = CompressString(kText);
    ASSERT_TRUE(packed.startsWith(QStringLiteral("gzipv1")));
    EXPECT_TRUE(IsCompressedString(packed));
    // The prefix "gzipv1" is six characters, so the Base64 starts at index 6.
    const QByteArray member = Base64ToBytes(packed.mid(6));
    EXPECT_EQ(member.left(3), QByteArray("\x1F\x8B\x08"));
    EXPECT_EQ(member.at(3), '\0') << "no flags";
    EXPECT_EQ(member.mid(4, 4), QByteArray(4, '\0')) << "modification time 0";
    EXPECT_EQ(GZipDecompress(member), kText.toUtf8());

    // The counters are global and cumulative, so the test compares differences around one call.
    const qint64 received = CompressedBytesReceived();
    const qint64 uncompressed = UncompressedBytesReceived();
    EXPECT_EQ(DecompressString(packed), kText);
    EXPECT_EQ(CompressedBytesReceived() - received, member.size());
    // The uncompressed count is one more than the UTF-8 length of the text.
    EXPECT_EQ(UncompressedBytesReceived() - uncompressed, kText.toUtf8().size() + 1) << "the zero byte counts";
}

TEST(CompressionUtils, OtherTextsAndBytesPassUnchanged)
{
    // Text without the gzipv1 prefix comes back unchanged, even if it looks like Base64.
    EXPECT_EQ(DecompressString(QStringLiteral("SGVsbG8=")), QStringLiteral("SGVsbG8=")) << "Base64, not gzipv1";
    EXPECT_FALSE(IsCompressedString(QStringLiteral("gzipv2abc")));
    EXPECT_EQ(BytesToText(QByteArray("plain \xD0\x91 \n ")), QStringLiteral("plain Б \n ")) << "no trimming";
}

TEST(CompressionUtils, BinaryFormRoundTripsWithoutTrailingControlCharacters)
{
    // The trailing blank and control characters vanish in the round trip.
    QByteArray bytes = (kText + QStringLiteral(" \r\n\t")).toUtf8();
    CompressBytes(bytes);
    EXPECT_TRUE(bytes.startsWith("gzipv2"));
    EXPECT_EQ(BytesToText(bytes), kText);
    QByteArray empty;
    // Empty input stays empty, with no prefix added.
    CompressBytes(empty);
    EXPECT_TRUE(empty.isEmpty());
    QByteArray blank = QByteArray(" \n");
    CompressBytes(blank);
    // Input of only blank characters decodes to an empty string.
    EXPECT_EQ(DecompressBytes(blank), QString());
}

TEST(CompressionUtils, CorruptMembersRaiseTheZlibError)
{
    // A member too short to be gzip, a valid header followed by garbage, and a member cut short by
    // 5 bytes must each raise EZDecompressionError.
    EXPECT_THROW(DecompressString(QStringLiteral("gzipv1AAAA")), EZDecompressionError);
    EXPECT_THROW(BytesToText(QByteArray("gzipv2\x1F\x8B\x08\0garbage")), EZDecompressionError);
    QByteArray cut = kText.toUtf8();
    CompressBytes(cut);
    EXPECT_THROW(BytesToText(cut.left(cut.size() - 5)), EZDecompressionError);
}

} // namespace
