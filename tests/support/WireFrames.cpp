/*
 * Builds and reads protocol frames byte by byte, with no use of the client's stream classes.
 * WireWriter appends little-endian fields to a growing buffer. WireReader walks a cursor forward,
 * and every read goes through take(), the single bounds check. Deflate and Inflate wrap zlib.
 * ParseRequest splits a request body into its task word and payload, inflating when the compressed
 * bit is set. The two response helpers prefix a result byte.
 */
#include "WireFrames.h"

#include "AnsiCodec.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <zlib.h>

namespace {

// Writes exactly sizeof(T) bytes, lowest first; for example int16(0x1234) appends 0x34 then 0x12.
template<typename T> QByteArray littleEndian(T value)
{
    QByteArray bytes(sizeof(T), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

WireWriter &WireWriter::int8(quint8 value)
{
    m_bytes.append(static_cast<char>(value));
    return *this;
}

WireWriter &WireWriter::int16(quint16 value)
{
    m_bytes.append(littleEndian(value));
    return *this;
}

WireWriter &WireWriter::int32(qint32 value)
{
    m_bytes.append(littleEndian(value));
    return *this;
}

WireWriter &WireWriter::int64(qint64 value)
{
    m_bytes.append(littleEndian(value));
    return *this;
}

WireWriter &WireWriter::string(const QString &text)
{
    // The length prefix is the byte count after conversion, not the QString's character count.
    const QByteArray bytes = Zelkan::ToAnsi(text);
    int32(static_cast<qint32>(bytes.size()));
    m_bytes.append(bytes);
    return *this;
}

WireWriter &WireWriter::raw(const QByteArray &bytes)
{
    m_bytes.append(bytes);
    return *this;
}

QByteArray WireReader::take(qsizetype size)
{
    // A negative size can arrive from a corrupted length read by string().
    if (size < 0 || size > remaining()) {
        ADD_FAILURE() << "frame ends after " << m_pos << " bytes, " << size << " more wanted";
        // Jumping to the end makes every later read fail as well, rather than read misaligned
        // fields.
        m_pos = m_bytes.size();
        // The zero-filled buffer has the requested length, so int8() through int64() still read
        // the bytes they expect and yield zero.
        return QByteArray(qMax<qsizetype>(size, 0), '\0');
    }
    const QByteArray part = m_bytes.mid(m_pos, size);
    m_pos += size;
    return part;
}

quint8 WireReader::int8()
{
    // take(1) returns one byte even on failure, so at(0) stays in range.
    return static_cast<quint8>(take(1).at(0));
}

quint16 WireReader::int16()
{
    return qFromLittleEndian<quint16>(take(2).constData());
}

qint32 WireReader::int32()
{
    return qFromLittleEndian<qint32>(take(4).constData());
}

qint64 WireReader::int64()
{
    return qFromLittleEndian<qint64>(take(8).constData());
}

QString WireReader::string()
{
    // The int32 length is read first; the bytes follow it.
    return Zelkan::FromAnsi(take(int32()));
}

QStringList WireReader::stringArray()
{
    QStringList list;
    // A count of zero or less gives an empty list.
    for (qint32 n = int32(); n > 0; --n)
        list.append(string());
    return list;
}

QByteArray Deflate(const QByteArray &bytes, int level)
{
    // compressBound gives the worst-case output size; compress2 then lowers size to the bytes
    // actually written, which the resize keeps.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    QByteArray out(static_cast<qsizetype>(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(bytes.constData()),
        static_cast<uLong>(bytes.size()), level);
    out.resize(static_cast<qsizetype>(size));
    return out;
}

QByteArray Inflate(const QByteArray &bytes, bool *ok)
{
    z_stream stream {};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    QByteArray out;
    int code = Z_OK;
    // Inflates in 16 KiB chunks until inflate stops returning Z_OK; Z_STREAM_END means the stream
    // is complete.
    while (code == Z_OK) {
        char chunk[16384];
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        code = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, static_cast<qsizetype>(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    if (ok)
        *ok = code == Z_STREAM_END && stream.avail_in == 0;
    return code == Z_STREAM_END ? out : QByteArray();
}

RequestFrame ParseRequest(const QByteArray &body)
{
    RequestFrame frame;
    if (body.size() < 2) {
        ADD_FAILURE() << "request body of " << body.size() << " bytes";
        return frame;
    }
    // Example: task word 0x1205 gives Task() 5, Compressed() true and ResponseLevel() 2.
    frame.TaskWord = qFromLittleEndian<quint16>(body.constData());
    const QByteArray rest = body.mid(2);
    if (frame.Compressed()) {
        frame.CompressedPayload = rest;
        bool ok = false;
        frame.Payload = Inflate(rest, &ok);
        EXPECT_TRUE(ok) << "the compressed request is not one complete zlib stream";
    } else {
        frame.Payload = rest;
    }
    return frame;
}

QByteArray PlainResponse(const QByteArray &payload)
{
    // For example, PlainResponse("ab") gives the bytes 01 61 62.
    return QByteArray(1, '\1') + payload;
}

QByteArray CompressedResponse(const QByteArray &payload)
{
    return QByteArray(1, '\2') + Deflate(payload, Z_DEFAULT_COMPRESSION);
}
