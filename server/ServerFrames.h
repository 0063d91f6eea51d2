#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

/// A request body the server cannot read: it is answered with HTTP 400.
class EBadFrame : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The fields of a request body, read as the client writes them: a task word, then the
/// payload, zlib-compressed when bit 12 of the word is set.
class TFrameReader
{
public:
    /// Splits off the task word and inflates the payload; raises EBadFrame.
    explicit TFrameReader(const QByteArray &body);

    quint8 Task() const { return m_taskWord & 0xFF; }
    bool Compressed() const { return (m_taskWord & 0x1000) != 0; }
    /// The zlib level the client wants the response compressed with, or -1 for none.
    int ResponseLevel() const;

    qint32 Int32();
    qint64 Int64();
    QString String();
    QStringList StringArray();

private:
    QByteArray take(qsizetype size);

    quint16 m_taskWord = 0;
    QByteArray m_payload;
    qsizetype m_pos = 0;
};

/// A response body: result byte 1 and the plain payload, 2 and the compressed payload,
/// or 0 (a refused login) and the payload.
class TFrameWriter
{
public:
    TFrameWriter &Int8(quint8 value);
    TFrameWriter &Int16(quint16 value);
    TFrameWriter &Int32(qint32 value);
    TFrameWriter &Int64(qint64 value);
    TFrameWriter &String(const QString &text);
    TFrameWriter &StringArray(const QStringList &texts);

    /// The body with the given result byte; compressed at `level` (-1 none) when the
    /// result byte is not 0.
    QByteArray Body(quint8 result, int level) const;

private:
    QByteArray m_payload;
};
