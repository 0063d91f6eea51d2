#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// Byte-level frames as the server side sees them, written independently of the client's
/// stream classes so that tests compare against the protocol, not against the code under
/// test.
class WireWriter
{
public:
    WireWriter &int8(quint8 value);
    WireWriter &int16(quint16 value);
    WireWriter &int32(qint32 value);
    WireWriter &int64(qint64 value);
    /// Int32 byte count and the Windows-1251 bytes.
    WireWriter &string(const QString &text);
    WireWriter &raw(const QByteArray &bytes);
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

/// Reads fields off a frame; a read past the end fails the test and returns zero values.
class WireReader
{
public:
    explicit WireReader(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    quint8 int8();
    quint16 int16();
    qint32 int32();
    qint64 int64();
    QString string();
    QStringList stringArray();
    qsizetype remaining() const { return m_bytes.size() - m_pos; }

private:
    QByteArray take(qsizetype size);
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

/// zlib (RFC 1950) helpers used by the test server.
QByteArray Deflate(const QByteArray &bytes, int level);
/// Inflates; an empty result with `ok` false when the data is not one complete stream.
QByteArray Inflate(const QByteArray &bytes, bool *ok = nullptr);

/// A request body split into its task word and its payload (inflated when bit 12 says so).
struct RequestFrame
{
    quint16 TaskWord = 0;
    QByteArray CompressedPayload; ///< as it came, for compressed requests
    QByteArray Payload;
    quint8 Task() const { return TaskWord & 0xFF; }
    bool Compressed() const { return (TaskWord & 0x1000) != 0; }
    int ResponseLevel() const { return (TaskWord >> 8) & 0x0F; }
};
RequestFrame ParseRequest(const QByteArray &body);

/// A response body: result byte 1 and the payload, or 2 and the deflated payload.
QByteArray PlainResponse(const QByteArray &payload);
QByteArray CompressedResponse(const QByteArray &payload);
