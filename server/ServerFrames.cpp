/*
 * Reads and writes the binary bodies of requests and responses. TFrameReader splits off a
 * little-endian task word, inflates the rest when the word's compression bit is set, and then
 * hands out fields in order through a cursor that only moves forward. Every malformed input
 * surfaces as EBadFrame. TFrameWriter appends little-endian fields to a payload, and Body puts a
 * result byte in front of it and may compress it.
 */
#include "ServerFrames.h"

#include "AnsiCodec.h"
#include "ZLibStreams.h"

#include <QtEndian>

#include <array>

namespace {

constexpr qint32 kMaxString = 209510400;

// Copies value into a buffer in little-endian order and appends exactly sizeof(T) bytes, so
// Int32(1) appends 01 00 00 00.
template<typename T> void appendLittleEndian(QByteArray &bytes, T value)
{
    std::array<char, sizeof(T)> raw {};
    qToLittleEndian(value, raw.data());
    bytes.append(raw.data(), raw.size());
}

} // namespace

TFrameReader::TFrameReader(const QByteArray &body)
{
    if (body.size() < 2)
        throw EBadFrame("request body shorter than its task word");
    // The first two bytes are the task word, low byte first; 0x1305, for example, means task 5, a
    // compressed payload, and level 3 for the response.
    m_taskWord = qFromLittleEndian<quint16>(body.constData());
    if (!Compressed()) {
        m_payload = body.mid(2);
        return;
    }
    try {
        Zelkan::TZDecompressor inflater(body.constData() + 2, body.size() - 2, Zelkan::TZFormat::ZLib);
        std::array<char, 64 * 1024> chunk;
        // Reads in 64 KiB chunks until the decompressor yields nothing more; the Finished check
        // then tells a stream that ended properly from one that was cut short.
        for (qsizetype n = inflater.Read(chunk.data(), chunk.size()); n > 0;
             n = inflater.Read(chunk.data(), chunk.size()))
            m_payload.append(chunk.data(), n);
        if (!inflater.Finished())
            throw EBadFrame("compressed request breaks off");
    } catch (const Zelkan::EZDecompressionError &e) {
        throw EBadFrame(std::string("compressed request is corrupt: ") + e.what());
    }
}

int TFrameReader::ResponseLevel() const
{
    if (!Compressed())
        return -1;
    const int level = (m_taskWord >> 8) & 0x0F;
    return level == 15 ? 6 : level; // 15 asks for zlib's default
}

QByteArray TFrameReader::take(qsizetype size)
{
    // m_pos never exceeds the payload size, so the subtraction cannot go negative; on failure
    // m_pos stays where it was.
    if (size < 0 || size > m_payload.size() - m_pos)
        throw EBadFrame("request breaks off inside a field");
    const QByteArray part = m_payload.mid(m_pos, size);
    m_pos += size;
    return part;
}

qint32 TFrameReader::Int32()
{
    return qFromLittleEndian<qint32>(take(4).constData());
}

qint64 TFrameReader::Int64()
{
    return qFromLittleEndian<qint64>(take(8).constData());
}

QString TFrameReader::String()
{
    const qint32 count = Int32();
    // The prefix is a byte count and is checked against kMaxString before any bytes are taken; a
    // count of zero yields an empty string.
    if (count < 0 || count > kMaxString)
        throw EBadFrame("String count out of range");
    return Zelkan::FromAnsi(take(count));
}

QStringList TFrameReader::StringArray()
{
    const qint32 count = Int32();
    // There is no upper bound here: each String consumes at least four bytes, so an inflated count
    // ends in EBadFrame once the payload runs out.
    if (count < 0)
        throw EBadFrame("negative array count");
    QStringList list;
    for (qint32 i = 0; i < count; ++i)
        list.append(String());
    return list;
}

TFrameWriter &TFrameWriter::Int8(quint8 value)
{
    m_payload.append(static_cast<char>(value));
    return *this;
}

TFrameWriter &TFrameWriter::Int16(quint16 value)
{
    appendLittleEndian(m_payload, value);
    return *this;
}

TFrameWriter &TFrameWriter::Int32(qint32 value)
{
    appendLittleEndian(m_payload, value);
    return *this;
}

TFrameWriter &TFrameWriter::Int64(qint64 value)
{
    appendLittleEndian(m_payload, value);
    return *this;
}

TFrameWriter &TFrameWriter::String(const QString &text)
{
    const QByteArray bytes = Zelkan::ToAnsi(text);
    Int32(static_cast<qint32>(bytes.size()));
    m_payload.append(bytes);
    return *this;
}

TFrameWriter &TFrameWriter::StringArray(const QStringList &texts)
{
    Int32(static_cast<qint32>(texts.size()));
    for (const QString &text : texts)
        String(text);
    return *this;
}

QByteArray TFrameWriter::Body(quint8 result, int level) const
{
    // Any non-zero result becomes 2 when compressing; result 0 or level -1 keeps the byte as given
    // and appends the payload uncompressed.
    QByteArray body(1, static_cast<char>(result == 0 || level < 0 ? result : 2));
    if (result == 0 || level < 0) {
        body.append(m_payload);
        return body;
    }
    Zelkan::TZCompressor deflater(body, level, Zelkan::TZFormat::ZLib);
    deflater.Write(m_payload.constData(), m_payload.size());
    deflater.Finish();
    return body;
}
