/*
 * Checks the byte layout of the request and response streams without a network. TRequestStream
 * starts each request with a 16-bit task word from MakeTaskInfo, writes little-endian numbers and
 * length-prefixed strings, and after EndWrite gives the bytes through SendStream, optionally as
 * one zlib stream. TResponseStream takes a body through ReceiveStream, needs StartRead before any
 * read, and decodes plain or compressed bodies. The parameterized cases feed it malformed bodies
 * and expect a specific Exception message or a zlib error.
 */
#include "HTTPStreams.h"

#include "QtPrinters.h"
#include "WireFrames.h"

#include <gtest/gtest.h>

using namespace Zelkan;

namespace {

// From these pairs, the low byte is the task code, 0x10 in the high byte marks compression, and
// the level fills the low nibble of the high byte. For example, 255 shows as 0xF, 9 as 0x9 and 0
// as 0x0.
TEST(MakeTaskInfo, TaskWordsOfTheProtocol)
{
    EXPECT_EQ(MakeTaskInfo(3, true, 255), 0x1F03);
    EXPECT_EQ(MakeTaskInfo(3, false, 255), 0x0F03);
    EXPECT_EQ(MakeTaskInfo(1, true, 0), 0x1001);
    EXPECT_EQ(MakeTaskInfo(7, true, 9), 0x1907);
    EXPECT_EQ(MakeTaskInfo(5, true, 0), 0x1005);
}

TEST(RequestStream, PlainFieldsAreLittleEndianAndStringsWindows1251)
{
    TRequestStream request(0x0F03, false, clNone);
    request.WriteInt32(-2);
    request.WriteInt64(0x0102030405060708);
    // WriteString returns the bytes it wrote: a 4-byte length plus one byte per character. A
    // six-letter word therefore gives 10, and an empty string gives 4.
    EXPECT_EQ(request.WriteString(QStringLiteral("Бюджет")), 10);
    EXPECT_EQ(request.WriteString(QString()), 4);
    // A string array is an int32 count followed by each string.
    request.WriteStringArray({ QStringLiteral("a"), QStringLiteral("bc") });
    // A date goes out as a yyyy-MM-dd string.
    request.WriteDateTime(EncodeDate(2024, 3, 5));
    request.EndWrite();
    EXPECT_EQ(request.SendStream(),
        WireWriter()
            .int16(0x0F03)
            .int32(-2)
            .int64(0x0102030405060708)
            .raw(QByteArray("\x06\0\0\0\xC1\xFE\xE4\xE6\xE5\xF2", 10))
            .raw(QByteArray(4, '\0'))
            .int32(2)
            .string(QStringLiteral("a"))
            .string(QStringLiteral("bc"))
            .string(QStringLiteral("2024-03-05"))
            .bytes());
}

TEST(RequestStream, LongStringGoesOutInPiecesWithTheSameBytes)
{
    QString text = QString(70000, QChar(u'ж'));
    // Replacing two of the 70000 characters at index 65535 with one surrogate pair keeps the
    // length at 70000 UTF-16 units but leaves 69999 characters.
    text.replace(65535, 2, QString::fromUtf8("\xF0\x9F\x98\x80")); // a pair across the piece boundary
    for (bool compressed : { false, true }) {
        TRequestStream request(MakeTaskInfo(3, compressed, 0), compressed, clFastest);
        // The result is 4 + 69999 because the pair becomes a single byte. For both plain and
        // compressed streams, the payload must match the same text written in one piece.
        EXPECT_EQ(request.WriteString(text), 4 + 69999);
        request.EndWrite();
        EXPECT_EQ(ParseRequest(request.SendStream()).Payload, WireWriter().string(text).bytes());
    }
}

TEST(RequestStream, CompressedPayloadIsOneZlibStreamAtTheLevel)
{
    const QByteArray payload = WireWriter().int32(7).string(QString(5000, QLatin1Char('x'))).bytes();
    // clNone and clFastest both give 0x01 as the second zlib header byte, clDefault gives 0x9C and
    // clMax gives 0xDA; 0x78 comes first in all four.
    for (const auto &[level, header] : { std::pair { clNone, 0x01 }, std::pair { clFastest, 0x01 },
             std::pair { clDefault, 0x9C }, std::pair { clMax, 0xDA } }) {
        TRequestStream request(0x1F03, true, level);
        request.WriteInt32(7);
        request.WriteString(QString(5000, QLatin1Char('x')));
        request.EndWrite();
        const RequestFrame frame = ParseRequest(request.SendStream());
        EXPECT_EQ(frame.TaskWord, 0x1F03);
        // At every level, inflating the stream restores exactly the plain payload.
        EXPECT_EQ(frame.Payload, payload);
        EXPECT_EQ(static_cast<quint8>(frame.CompressedPayload.at(0)), 0x78);
        EXPECT_EQ(static_cast<quint8>(frame.CompressedPayload.at(1)), header) << "level " << int(level);
    }
}

// Loads a body and calls StartRead, leaving the stream ready for its first read.
std::unique_ptr<TResponseStream> responseOf(const QByteArray &body)
{
    auto response = std::make_unique<TResponseStream>();
    response->ReceiveStream() = body;
    response->StartRead();
    return response;
}

TEST(ResponseStream, ReadsEveryKindPlainAndCompressed)
{
    const QByteArray payload = WireWriter()
                                   .int32(-5)
                                   .int64(1LL << 40)
                                   .int16(1)
                                   .int8(0)
                                   .string(QStringLiteral("Ёж"))
                                   .int32(2)
                                   .string(QStringLiteral("a"))
                                   .string(QString())
                                   .int32(2) // two groups
                                   .int32(3) // of three Strings
                                   .string("r0k0")
                                   .string("r0k1")
                                   .string("r0k2")
                                   .string("r1k0")
                                   .string("r1k1")
                                   .string("r1k2")
                                   .bytes();
    // Each body is read twice, once plain and once compressed, with the same sequence of reads.
    for (const QByteArray &body : { PlainResponse(payload), CompressedResponse(payload) }) {
        TResponseStream response;
        response.ReceiveStream() = body;
        response.StartRead();
        EXPECT_EQ(response.ReadInt32(), -5);
        EXPECT_EQ(response.ReadInt64(), 1LL << 40);
        // ReadBool16 consumes the int16 1 and gives true.
        EXPECT_TRUE(response.ReadBool16());
        EXPECT_EQ(response.ReadByte(), 0);
        EXPECT_EQ(response.ReadString(), QStringLiteral("Ёж"));
        EXPECT_EQ(response.ReadStringArray(), QStringList({ "a", "" }));
        // Two groups of three strings come back as three lists of two. List k holds the k-th
        // string of each group, so list 1 is r0k1 and r1k1.
        const TStringMatrix matrix = response.ReadStringMatrix();
        ASSERT_EQ(matrix.size(), 3);
        EXPECT_EQ(matrix[1], QStringList({ "r0k1", "r1k1" }));
        // Once everything is read, ReadRemainder returns an empty string.
        EXPECT_EQ(response.ReadRemainder(), QString());
    }
}

TEST(ResponseStream, MatrixWithoutGroupsConsumesFourBytes)
{
    // A group count of 0 ends the matrix without reading a width, so the next int32 read is 77.
    const auto response = responseOf(PlainResponse(WireWriter().int32(0).int32(77).bytes()));
    EXPECT_TRUE(response->ReadStringMatrix().isEmpty());
    EXPECT_EQ(response->ReadInt32(), 77);
}

TEST(ResponseStream, StringLimitIsCheckedBeforeReading)
{
    try {
        // A length equal to MaxStringSize passes the limit and then fails for lack of data.
        responseOf(PlainResponse(WireWriter().int32(MaxStringSize).bytes()))->ReadString();
        FAIL() << "a String with no bytes was read";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Получен неверный поток данных")) << "the limit itself passes";
    }
    // One more than MaxStringSize fails with the size message before any text is read, in plain
    // and compressed bodies alike.
    for (const QByteArray &body : { PlainResponse(WireWriter().int32(MaxStringSize + 1).bytes()),
             CompressedResponse(WireWriter().int32(MaxStringSize + 1).bytes()) }) {
        try {
            responseOf(body)->ReadString();
            FAIL() << "an oversized String was accepted";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(),
                QStringLiteral("Превышен максимальный размер передаваемой строки. Возможно "
                               "получен неверный поток данных"));
        }
    }
}

// A malformed case. name labels the test, body is the raw response, and read is the call expected
// to fail. message is the expected Exception text, or the marker zlib for an EZDecompressionError.
struct BadBody
{
    const char *name;
    QByteArray body;
    std::function<void(TResponseStream &)> read;
    const char *message;
};

// Lets gtest print a case by its name.
void PrintTo(const BadBody &c, std::ostream *out)
{
    *out << c.name;
}

class MalformedResponses : public testing::TestWithParam<BadBody>
{
};

TEST_P(MalformedResponses, GiveTheirErrorTextAndNoCrash)
{
    const BadBody &c = GetParam();
    try {
        TResponseStream response;
        response.ReceiveStream() = c.body;
        response.StartRead();
        c.read(response);
        FAIL() << "accepted";
    } catch (const EZDecompressionError &) {
        EXPECT_STREQ(c.message, "zlib");
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
}

const char *const kInvalid = "Получен неверный поток данных";

// Text that zlib cannot shrink much, so a cut stream really lacks data.
QString noise(int size)
{
    QString text;
    // A fixed seed makes the letters the same on every run.
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        // Each letter comes from the state's bits from 16 upward, taken modulo 26, as the state
        // advances by a linear congruential step.
        state = state * 1103515245 + 12345;
        text += QChar(u'a' + (state >> 16) % 26);
    }
    return text;
}

// The cases cover an empty body, unknown leading bytes 3 and 255, counts cut short or negative,
// and text and an int64 shorter than announced. They also cover huge array and matrix counts with
// no data, a negative matrix width, a corrupt and a cut zlib stream, and a compressed length with
// no text behind it.
INSTANTIATE_TEST_SUITE_P(Bodies, MalformedResponses,
    testing::Values(BadBody { "empty_body", {}, [](TResponseStream &) {}, kInvalid },
        BadBody { "result_byte_3", QByteArray("\x03\0\0\0\0", 5), [](TResponseStream &) {}, "Неизвестный результат" },
        BadBody { "result_byte_255", QByteArray("\xFF", 1), [](TResponseStream &) {}, "Неизвестный результат" },
        BadBody { "truncated_count", PlainResponse("\x05\0"), [](TResponseStream &r) { r.ReadString(); }, kInvalid },
        BadBody { "negative_count", PlainResponse(WireWriter().int32(-1).bytes()),
            [](TResponseStream &r) { r.ReadString(); }, kInvalid },
        BadBody { "truncated_text", PlainResponse(WireWriter().int32(10).raw("abc").bytes()),
            [](TResponseStream &r) { r.ReadString(); }, kInvalid },
        BadBody { "truncated_int64", PlainResponse("\1\2\3"), [](TResponseStream &r) { r.ReadInt64(); }, kInvalid },
        BadBody { "negative_array_count", PlainResponse(WireWriter().int32(-3).bytes()),
            [](TResponseStream &r) { r.ReadStringArray(); }, kInvalid },
        BadBody { "huge_array_count_without_data", PlainResponse(WireWriter().int32(0x7FFFFFFF).bytes()),
            [](TResponseStream &r) { r.ReadStringArray(); }, kInvalid },
        BadBody { "huge_matrix_without_data", PlainResponse(WireWriter().int32(0x7FFFFFFF).int32(0x7FFFFFFF).bytes()),
            [](TResponseStream &r) { r.ReadStringMatrix(); }, kInvalid },
        BadBody { "negative_matrix_width", PlainResponse(WireWriter().int32(1).int32(-1).bytes()),
            [](TResponseStream &r) { r.ReadStringMatrix(); }, kInvalid },
        BadBody { "corrupt_zlib", QByteArray("\x02\x78\x9C\xFF\xFF\xFF\xFF", 7),
            [](TResponseStream &r) { r.ReadInt32(); }, "zlib" },
        BadBody { "truncated_zlib", CompressedResponse(WireWriter().string(noise(2000)).bytes()).left(600),
            [](TResponseStream &r) { r.ReadString(); }, kInvalid },
        BadBody { "compressed_count_without_data", CompressedResponse(WireWriter().int32(MaxStringSize).bytes()),
            [](TResponseStream &r) { r.ReadString(); }, kInvalid }),
    [](const testing::TestParamInfo<BadBody> &row) { return std::string(row.param.name); });

// Any read before StartRead throws, even with a body present.
TEST(ResponseStream, ReadingBeforePreparationIsRefused)
{
    TResponseStream response;
    response.ReceiveStream() = PlainResponse(WireWriter().int32(1).bytes());
    try {
        response.ReadInt32();
        FAIL() << "read before StartRead";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream must be prepared for reading first."));
    }
}

// Each remaining byte becomes the character of the same value, as Latin-1 decoding gives.
TEST(ResponseStream, RemainderKeepsByteValuesAsCharacters)
{
    const auto response = responseOf(PlainResponse(QByteArray("\x01\xE0\xFF", 3)));
    EXPECT_EQ(response->ReadRemainder(), QString::fromLatin1("\x01\xE0\xFF", 3));
}

} // namespace
