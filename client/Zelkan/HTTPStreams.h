#pragma once

#include "DateTime.h"
#include "ZLibStreams.h"
#include "ZelkanExport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Zelkan {

/// Compression level of an HTTP body, as the settings name it.
enum TCompressionLevel : quint8 {
    clNone = 0, ///< zlib level 0 (stored)
    clFastest = 1, ///< zlib level 1
    clDefault = 2, ///< zlib's default level
    clMax = 3, ///< zlib level 9
};

/// The zlib level of a request body at that setting: 0, 1, -1 or 9.
ZELKAN_EXPORT int ZLibLevel(TCompressionLevel level);

/// The level asked of the server at that setting: 0, 1, -1 (default) or 9.
ZELKAN_EXPORT qint8 ServerLevel(TCompressionLevel level);

/// Task codes of the HTTP protocol: the operation a request body asks for.
enum THttpTask : quint8 {
    taskOpen = 1,
    taskClose = 2,
    taskExecXML = 3,
    taskFetch = 4,
    taskStartTransactJob = 5,
    taskCancelTransactJob = 6,
    taskGetTransactStatus = 7,
    taskFetchResult = 8,
    taskGetMetadata = 9,
    taskCrtOpen = 10,
    taskCheckOpenSessions = 11,
};

/// The 16-bit word that starts every request body: the task code in bits 0-7; with
/// compression 0x1000 + (level & 15) * 256 + task, without 0x0F00 + task.
ZELKAN_EXPORT quint16 MakeTaskInfo(quint8 Task, bool WithCompression, quint8 ResponseCompressionLevel);

/// The largest String a response may carry, in bytes.
constexpr qint32 MaxStringSize = 209510400;

/// A matrix of Strings as read: element [k][r] is the k-th String of group r.
using TStringMatrix = QList<QStringList>;

/// A request body: the task word, then the fields, zlib-compressed (RFC 1950) as they are
/// written when asked. Integers are little-endian; a String is its Int32 byte count and
/// its Windows-1251 bytes.
class ZELKAN_EXPORT TRequestStream
{
public:
    TRequestStream(quint16 taskWord, bool ACompressed, TCompressionLevel ACompressionLevel);
    ~TRequestStream();
    TRequestStream(const TRequestStream &) = delete;
    TRequestStream &operator=(const TRequestStream &) = delete;

    void WriteInt32(qint32 value);
    void WriteInt64(qint64 value);
    /// Writes S as a String; returns the bytes written before compression (4 + N).
    int WriteString(const QString &S);
    void WriteStringArray(const QStringList &Value);
    /// A date/time as the String of its exchange text.
    void WriteDateTime(TDateTime value);
    /// Finishes the compressed part; the body is complete afterwards.
    void EndWrite();

    /// The body to send; complete once `EndWrite` ran.
    const QByteArray &SendStream() const { return FSendStream; }

private:
    void write(const char *data, qsizetype size);

    QByteArray FSendStream;
    std::unique_ptr<TZCompressor> FCompressor;
    QByteArray FPiece;
};

/// A response body: the result byte (0 refusal, 1 plain, 2 zlib-compressed rest), then the
/// fields. Reading decompresses on the way and never allocates more than the data really
/// holds. Malformed data raises Exception "Получен неверный поток данных"; a String over
/// the limit raises "Превышен максимальный размер передаваемой строки. Возможно получен
/// неверный поток данных"; a result byte above 2 "Неизвестный результат"; reading before
/// `StartRead` "Stream must be prepared for reading first."; corrupt zlib data
/// EZDecompressionError.
class ZELKAN_EXPORT TResponseStream
{
public:
    TResponseStream();
    ~TResponseStream();
    TResponseStream(const TResponseStream &) = delete;
    TResponseStream &operator=(const TResponseStream &) = delete;

    /// The body as received from the HTTP layer.
    QByteArray &ReceiveStream() { return FReceiveStream; }
    /// Reads the result byte and prepares the rest for reading.
    void StartRead();
    quint8 ServerResult() const { return FServerResult; }

    qint32 ReadInt32();
    qint64 ReadInt64();
    bool ReadBool16();
    quint8 ReadByte();
    QString ReadString();
    QStringList ReadStringArray();
    /// `count` Strings without a count of their own in the body.
    QStringList ReadStringArray(qint32 count);
    TStringMatrix ReadStringMatrix();
    /// Every remaining byte as one character of the same code.
    QString ReadRemainder();

private:
    void checkPrepared() const;
    /// Up to `size` bytes; fewer only at the end of the data.
    qsizetype readSome(char *out, qsizetype size);
    void read(char *out, qsizetype size);
    template<typename T> T readLittleEndian();

    QByteArray FReceiveStream;
    quint8 FServerResult = 0;
    bool FPrepared = false;
    qsizetype FPosition = 0;
    std::unique_ptr<TZDecompressor> FDecompressor;
    QByteArray FInflated;
    qsizetype FInflatedPosition = 0;
};

} // namespace Zelkan
