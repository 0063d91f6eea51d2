/*
 * Encodes request bodies and decodes response bodies of the HTTP protocol. A TRequestStream writes
 * the task word uncompressed, then sends every field through write, which either feeds the zlib
 * compressor or appends to the body; EndWrite must run before the body is sent. A TResponseStream
 * holds the received body; StartRead reads the result byte and, for result 2, sets up a
 * decompressor over the rest, after which every Read method pulls bytes through readSome.
 * Compressed data is inflated in 64 KiB pieces, so reading needs only as much memory as the data
 * holds.
 */
#include "HTTPStreams.h"

#include "AnsiCodec.h"
#include "NStringUtils.h"

#include <QtEndian>

#include <array>

namespace Zelkan {

namespace {

const char *const kInvalidStream = "Получен неверный поток данных";

[[noreturn]] void raiseInvalidStream()
{
    throw Exception(QString::fromUtf8(kInvalidStream));
}

// Long texts are encoded and decoded in pieces of this size; a compressed String grows
// piece by piece, so a lying count costs no more memory than the data really holds.
constexpr qsizetype kPieceSize = 64 * 1024;

} // namespace

int ZLibLevel(TCompressionLevel level)
{
    switch (level) {
    case clNone:
        return 0;
    case clFastest:
        return 1;
    case clDefault:
        return -1;
    case clMax:
        return 9;
    }
    // Values outside the enum get the zlib default, -1.
    return -1;
}

qint8 ServerLevel(TCompressionLevel level)
{
    // Narrowed to a signed byte; 9 and -1 both fit.
    return static_cast<qint8>(ZLibLevel(level));
}

quint16 MakeTaskInfo(quint8 Task, bool WithCompression, quint8 ResponseCompressionLevel)
{
    // Example: task 4 with level 1 gives 0x1000 + 0x100 + 4 = 0x1104; only the low four bits of
    // the level are kept, so -1 passed as 255 becomes 15.
    return WithCompression ? static_cast<quint16>(0x1000 + (ResponseCompressionLevel & 15) * 256 + Task)
                           : static_cast<quint16>(0x0F00 + Task);
}

TRequestStream::TRequestStream(quint16 taskWord, bool ACompressed, TCompressionLevel ACompressionLevel)
    : FPiece(kPieceSize, Qt::Uninitialized)
{
    std::array<char, 2> word {};
    // The task word is appended before the compressor exists, so it always stays uncompressed; the
    // compressor then writes into the same body.
    qToLittleEndian(taskWord, word.data());
    FSendStream.append(word.data(), word.size());
    if (ACompressed)
        FCompressor = std::make_unique<TZCompressor>(FSendStream, ZLibLevel(ACompressionLevel), TZFormat::ZLib);
}

TRequestStream::~TRequestStream() = default;

void TRequestStream::write(const char *data, qsizetype size)
{
    if (FCompressor)
        FCompressor->Write(data, size);
    else
        FSendStream.append(data, size);
}

void TRequestStream::WriteInt32(qint32 value)
{
    std::array<char, 4> bytes {};
    qToLittleEndian(value, bytes.data());
    write(bytes.data(), bytes.size());
}

void TRequestStream::WriteInt64(qint64 value)
{
    std::array<char, 8> bytes {};
    qToLittleEndian(value, bytes.data());
    write(bytes.data(), bytes.size());
}

int TRequestStream::WriteString(const QString &S)
{
    const qsizetype length = AnsiLength(S);
    WriteInt32(static_cast<qint32>(length));
    // Only an uncompressed body grows by exactly the text's bytes, so only then is space reserved.
    if (!FCompressor && length > kPieceSize)
        FSendStream.reserve(FSendStream.size() + length); // one allocation for a long text
    // The text goes out in pieces through one reused buffer, never as a copy of itself.
    ToAnsiPieces(S, FPiece, [this](const char *data, qsizetype size) { write(data, size); });
    // Counts bytes, not characters: a text of 10 bytes gives 14.
    return static_cast<int>(4 + length);
}

void TRequestStream::WriteStringArray(const QStringList &Value)
{
    WriteInt32(static_cast<qint32>(Value.size()));
    for (const QString &text : Value)
        WriteString(text);
}

void TRequestStream::WriteDateTime(TDateTime value)
{
    WriteString(DateTimeToNString(value));
}

void TRequestStream::EndWrite()
{
    if (FCompressor) {
        FCompressor->Finish();
        // The compressor is dropped after Finish, so a second EndWrite does nothing.
        FCompressor.reset();
    }
}

TResponseStream::TResponseStream() = default;
TResponseStream::~TResponseStream() = default;

void TResponseStream::StartRead()
{
    // All read state is reset, so StartRead can run again on a new body.
    FPosition = 0;
    FDecompressor.reset();
    FInflated.clear();
    FInflatedPosition = 0;
    if (FReceiveStream.isEmpty())
        raiseInvalidStream();
    FServerResult = static_cast<quint8>(FReceiveStream.at(0));
    FPosition = 1;
    if (FServerResult > 2)
        throw Exception(QStringLiteral("Неизвестный результат"));
    // Result 2 inflates everything after the result byte; results 0 and 1 are read plainly from
    // position 1.
    if (FServerResult == 2)
        FDecompressor = std::make_unique<TZDecompressor>(
            FReceiveStream.constData() + 1, FReceiveStream.size() - 1, TZFormat::ZLib);
    FPrepared = true;
}

void TResponseStream::checkPrepared() const
{
    if (!FPrepared)
        throw Exception(QStringLiteral("Stream must be prepared for reading first."));
}

qsizetype TResponseStream::readSome(char *out, qsizetype size)
{
    checkPrepared();
    if (FDecompressor) {
        // Small fields are served from inflated pieces; zlib is called once per piece.
        qsizetype done = 0;
        while (done < size) {
            if (FInflatedPosition == FInflated.size()) {
                // A read of a whole piece or more with the buffer empty inflates straight into the
                // caller's memory; e.g. 200000 bytes skip the buffer, while a 4-byte Int32 refills
                // a 64 KiB piece and takes 4 from it.
                if (size - done >= kPieceSize)
                    return done + FDecompressor->Read(out + done, size - done);
                FInflated.resize(kPieceSize);
                FInflated.resize(FDecompressor->Read(FInflated.data(), kPieceSize));
                FInflatedPosition = 0;
                // An empty piece means the compressed data has ended, so fewer bytes than asked
                // are returned.
                if (FInflated.isEmpty())
                    break;
            }
            const qsizetype count = qMin(size - done, FInflated.size() - FInflatedPosition);
            std::copy_n(FInflated.constData() + FInflatedPosition, count, out + done);
            FInflatedPosition += count;
            done += count;
        }
        return done;
    }
    const qsizetype count = qMin(size, FReceiveStream.size() - FPosition);
    std::copy_n(FReceiveStream.constData() + FPosition, count, out);
    FPosition += count;
    return count;
}

void TResponseStream::read(char *out, qsizetype size)
{
    // Any short read counts as malformed data.
    if (readSome(out, size) != size)
        raiseInvalidStream();
}

template<typename T> T TResponseStream::readLittleEndian()
{
    std::array<char, sizeof(T)> bytes {};
    read(bytes.data(), bytes.size());
    return qFromLittleEndian<T>(bytes.data());
}

qint32 TResponseStream::ReadInt32()
{
    return readLittleEndian<qint32>();
}

qint64 TResponseStream::ReadInt64()
{
    return readLittleEndian<qint64>();
}

bool TResponseStream::ReadBool16()
{
    // Two bytes; any non-zero value is true.
    return readLittleEndian<quint16>() != 0;
}

quint8 TResponseStream::ReadByte()
{
    return readLittleEndian<quint8>();
}

QString TResponseStream::ReadString()
{
    const qint32 count = ReadInt32();
    if (count < 0)
        raiseInvalidStream();
    // Checked before any text byte is read, so a too large count fails at once.
    if (count > MaxStringSize)
        throw Exception(
            QStringLiteral("Превышен максимальный размер передаваемой строки. Возможно получен неверный поток данных"));
    if (!FDecompressor) {
        // Plain bytes are decoded where they lie.
        if (count > FReceiveStream.size() - FPosition)
            raiseInvalidStream();
        const QString text = FromAnsi(QByteArrayView(FReceiveStream.constData() + FPosition, count));
        FPosition += count;
        return text;
    }
    QString text;
    std::array<char, kPieceSize> piece; // filled by each read before use
    // Compressed text is read piece by piece and decoded onto the result, so a count larger than
    // the data fails on the short read having used one piece of buffer.
    for (qsizetype left = count; left > 0;) {
        const qsizetype step = qMin<qsizetype>(piece.size(), left);
        read(piece.data(), step);
        AppendFromAnsi(text, QByteArrayView(piece.data(), step));
        left -= step;
    }
    return text;
}

QStringList TResponseStream::ReadStringArray()
{
    return ReadStringArray(ReadInt32());
}

QStringList TResponseStream::ReadStringArray(qint32 count)
{
    if (count < 0)
        raiseInvalidStream();
    QStringList array;
    for (qint32 i = 0; i < count; ++i)
        array.append(ReadString());
    return array;
}

TStringMatrix TResponseStream::ReadStringMatrix()
{
    const qint32 rows = ReadInt32();
    // Zero or negative rows give an empty matrix without reading a column count.
    if (rows <= 0)
        return {};
    const qint32 columns = ReadInt32();
    if (columns < 0)
        raiseInvalidStream();
    // The columns come into being with the first group's Strings, so counts that the
    // data does not back cost nothing.
    TStringMatrix matrix;
    // With zero columns nothing more is read. The body holds the groups one after another: 2
    // groups of 3 Strings a, b, c, d, e, f give [a, d], [b, e], [c, f].
    for (qint32 r = 0; r < rows && columns > 0; ++r) {
        for (qint32 k = 0; k < columns; ++k) {
            const QString text = ReadString();
            if (r == 0)
                matrix.append(QStringList());
            matrix[k].append(text);
        }
    }
    return matrix;
}

QString TResponseStream::ReadRemainder()
{
    QByteArray rest;
    std::array<char, 64 * 1024> chunk {};
    // Reads until readSome returns nothing; each byte becomes one Latin-1 character.
    for (qsizetype n = readSome(chunk.data(), chunk.size()); n > 0; n = readSome(chunk.data(), chunk.size()))
        rest.append(chunk.data(), n);
    return QString::fromLatin1(rest);
}

} // namespace Zelkan
