#include "AnsiCodec.h"

#include <array>

namespace Zelkan {

namespace {

// Code points of the bytes 0x80..0xFF. 0x98 is unassigned in the code page and maps to
// the C1 control of the same value, as the platform's converter does, so every byte
// survives a round trip.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0402,
    0x0403,
    0x201A,
    0x0453,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x20AC,
    0x2030,
    0x0409,
    0x2039,
    0x040A,
    0x040C,
    0x040B,
    0x040F,
    0x0452,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x0098,
    0x2122,
    0x0459,
    0x203A,
    0x045A,
    0x045C,
    0x045B,
    0x045F,
    0x00A0,
    0x040E,
    0x045E,
    0x0408,
    0x00A4,
    0x0490,
    0x00A6,
    0x00A7,
    0x0401,
    0x00A9,
    0x0404,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x0407,
    0x00B0,
    0x00B1,
    0x0406,
    0x0456,
    0x0491,
    0x00B5,
    0x00B6,
    0x00B7,
    0x0451,
    0x2116,
    0x0454,
    0x00BB,
    0x0458,
    0x0405,
    0x0455,
    0x0457,
    0x0410,
    0x0411,
    0x0412,
    0x0413,
    0x0414,
    0x0415,
    0x0416,
    0x0417,
    0x0418,
    0x0419,
    0x041A,
    0x041B,
    0x041C,
    0x041D,
    0x041E,
    0x041F,
    0x0420,
    0x0421,
    0x0422,
    0x0423,
    0x0424,
    0x0425,
    0x0426,
    0x0427,
    0x0428,
    0x0429,
    0x042A,
    0x042B,
    0x042C,
    0x042D,
    0x042E,
    0x042F,
    0x0430,
    0x0431,
    0x0432,
    0x0433,
    0x0434,
    0x0435,
    0x0436,
    0x0437,
    0x0438,
    0x0439,
    0x043A,
    0x043B,
    0x043C,
    0x043D,
    0x043E,
    0x043F,
    0x0440,
    0x0441,
    0x0442,
    0x0443,
    0x0444,
    0x0445,
    0x0446,
    0x0447,
    0x0448,
    0x0449,
    0x044A,
    0x044B,
    0x044C,
    0x044D,
    0x044E,
    0x044F,
};

// Every character of the code page lies below U+2123 (the trade mark sign is the
// highest), so one flat table answers each lookup; 0 marks "not in the code page".
constexpr char16_t kHighestMapped = 0x2122;

const std::array<unsigned char, kHighestMapped + 1> &reverseTable()
{
    static const auto table = [] {
        std::array<unsigned char, kHighestMapped + 1> map {};
        for (size_t i = 0; i < kUpperHalf.size(); ++i)
            map[kUpperHalf[i]] = static_cast<unsigned char>(0x80 + i);
        return map;
    }();
    return table;
}

} // namespace

namespace {

bool isPair(const char16_t *in, const char16_t *end)
{
    return QChar::isHighSurrogate(*in) && in + 1 != end && QChar::isLowSurrogate(in[1]);
}

// Encodes from `in` until the text or the output ends; returns where the text stopped.
const char16_t *encode(const char16_t *in, const char16_t *end, char *&out, const char *outEnd)
{
    const auto &table = reverseTable();
    for (; in != end && out != outEnd; ++in) {
        const char16_t c = *in;
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
            continue;
        }
        if (isPair(in, end))
            ++in; // one character outside the code page: one "?"
        const unsigned char mapped = c <= kHighestMapped ? table[c] : 0;
        *out++ = mapped ? static_cast<char>(mapped) : '?';
    }
    return in;
}

} // namespace

QByteArray ToAnsi(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const auto *in = reinterpret_cast<const char16_t *>(text.utf16());
    encode(in, in + text.size(), out, bytes.constData() + bytes.size());
    bytes.truncate(out - bytes.constData());
    return bytes;
}

qsizetype AnsiLength(QStringView text)
{
    qsizetype length = text.size();
    const auto *in = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = in + text.size();
    for (; in != end; ++in) {
        if (isPair(in, end)) {
            --length;
            ++in;
        }
    }
    return length;
}

void ToAnsiPieces(QStringView text, QByteArray &buffer, const std::function<void(const char *, qsizetype)> &sink)
{
    const auto *in = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = in + text.size();
    while (in != end) {
        char *out = buffer.data();
        in = encode(in, end, out, buffer.constData() + buffer.size());
        sink(buffer.constData(), out - buffer.constData());
    }
}

void AppendFromAnsi(QString &text, QByteArrayView bytes)
{
    const qsizetype start = text.size();
    if (text.capacity() < start + bytes.size())
        text.reserve(qMax(start + bytes.size(), 2 * text.capacity())); // grows piece by piece
    text.resize(start + bytes.size());
    char16_t *out = reinterpret_cast<char16_t *>(text.data()) + start;
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = u < 0x80 ? char16_t(u) : kUpperHalf[u - 0x80];
    }
}

QString FromAnsi(QByteArrayView bytes)
{
    QString text;
    AppendFromAnsi(text, bytes);
    return text;
}

} // namespace Zelkan
