/*
 * Streams data through zlib in both directions. TZCompressor appends deflate output to a
 * caller-owned QByteArray in 64 KiB steps; Write may be called repeatedly, then Finish writes the
 * trailer. TZDecompressor hands an in-memory source to inflate in pieces that fit zlib's uInt
 * counters and fills the caller's buffer on each Read. GZipCompress and GZipDecompress wrap the
 * two for a whole buffer.
 */
#include "ZLibStreams.h"

#include <zlib.h>

#include <limits>

namespace Zelkan {

namespace {

constexpr int kWindowBits = 15;
// Adding 16 to the window bits makes zlib write or expect a gzip header and trailer instead of the
// zlib wrapper.
constexpr int kGZipWindowBits = 15 + 16;
constexpr int kMemLevel = 8;
constexpr qsizetype kChunk = 64 * 1024;

QString zlibMessage(const z_stream &stream, int code)
{
    return QString::fromLatin1(stream.msg ? stream.msg : zError(code));
}

uInt chunkOf(qsizetype size)
{
    // z_stream counts in uInt, so larger sizes are fed in pieces. The loops in Write and Read
    // advance by the amount returned here.
    return static_cast<uInt>(qMin<qsizetype>(size, std::numeric_limits<uInt>::max()));
}

} // namespace

struct TZCompressor::State
{
    z_stream stream {};
    QByteArray &target;
    bool finished = false;

    explicit State(QByteArray &t)
        : target(t)
    {
    }

    void deflateInto(int flush)
    {
        int code = Z_OK;
        // Repeats while deflate filled the whole chunk, since more output may be pending, and,
        // when finishing, until deflate reports Z_STREAM_END.
        do {
            const qsizetype before = target.size();
            // Grows target by a chunk, lets deflate write into the new tail, then trims the unused
            // part. For example, 100 bytes of output leave target 100 bytes longer.
            target.resize(before + kChunk);
            stream.next_out = reinterpret_cast<Bytef *>(target.data() + before);
            stream.avail_out = static_cast<uInt>(kChunk);
            code = deflate(&stream, flush);
            target.resize(before + kChunk - stream.avail_out);
            if (code == Z_STREAM_ERROR)
                throw EZCompressionError(zlibMessage(stream, code));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
    }
};

TZCompressor::TZCompressor(QByteArray &target, int level, TZFormat format)
    : m_state(std::make_unique<State>(target))
{
    const int code = deflateInit2(&m_state->stream, level, Z_DEFLATED,
        format == TZFormat::GZip ? kGZipWindowBits : kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY);
    if (code != Z_OK)
        throw EZCompressionError(zlibMessage(m_state->stream, code));
}

TZCompressor::~TZCompressor()
{
    // Runs even when Finish was never called; the output then lacks its trailer.
    deflateEnd(&m_state->stream);
}

void TZCompressor::Write(const char *data, qsizetype size)
{
    while (size > 0) {
        const uInt chunk = chunkOf(size);
        // zlib's next_in is non-const, but deflate only reads the input.
        m_state->stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_state->stream.avail_in = chunk;
        m_state->deflateInto(Z_NO_FLUSH);
        data += chunk;
        size -= chunk;
    }
}

void TZCompressor::Finish()
{
    // A second Finish returns at once, so nothing is written twice.
    if (m_state->finished)
        return;
    m_state->stream.next_in = nullptr;
    m_state->stream.avail_in = 0;
    m_state->deflateInto(Z_FINISH);
    m_state->finished = true;
}

struct TZDecompressor::State
{
    z_stream stream {};
    const char *next = nullptr;
    qsizetype remaining = 0;
    bool finished = false;
};

TZDecompressor::TZDecompressor(const char *data, qsizetype size, TZFormat format)
    : m_state(std::make_unique<State>())
{
    m_state->next = data;
    m_state->remaining = size;
    const int code = inflateInit2(&m_state->stream, format == TZFormat::GZip ? kGZipWindowBits : kWindowBits);
    if (code != Z_OK)
        throw EZDecompressionError(zlibMessage(m_state->stream, code));
}

TZDecompressor::~TZDecompressor()
{
    inflateEnd(&m_state->stream);
}

bool TZDecompressor::Finished() const
{
    return m_state->finished;
}

qsizetype TZDecompressor::Read(char *out, qsizetype size)
{
    State &s = *m_state;
    qsizetype done = 0;
    while (done < size && !s.finished) {
        // A new input piece is handed over only after zlib has consumed the previous one, so next
        // and remaining track what zlib has not yet seen.
        if (s.stream.avail_in == 0) {
            if (s.remaining == 0)
                break; // the data ends before the stream does
            const uInt chunk = chunkOf(s.remaining);
            s.stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(s.next));
            s.stream.avail_in = chunk;
            s.next += chunk;
            s.remaining -= chunk;
        }
        const uInt want = chunkOf(size - done);
        const uInt inputBefore = s.stream.avail_in;
        s.stream.next_out = reinterpret_cast<Bytef *>(out + done);
        s.stream.avail_out = want;
        const int code = inflate(&s.stream, Z_NO_FLUSH);
        const uInt produced = want - s.stream.avail_out;
        done += produced;
        if (code == Z_STREAM_END)
            s.finished = true;
        else if (code != Z_OK && code != Z_BUF_ERROR)
            throw EZDecompressionError(zlibMessage(s.stream, code));
        else if (produced == 0 && s.stream.avail_in == inputBefore)
            break; // zlib can make no progress with what it has
    }
    return done;
}

QByteArray GZipCompress(const QByteArray &bytes)
{
    QByteArray member;
    TZCompressor compressor(member, Z_DEFAULT_COMPRESSION, TZFormat::GZip);
    compressor.Write(bytes.constData(), bytes.size());
    compressor.Finish();
    return member;
}

QByteArray GZipDecompress(const QByteArray &member)
{
    TZDecompressor decompressor(member.constData(), member.size(), TZFormat::GZip);
    QByteArray bytes;
    for (;;) {
        const qsizetype before = bytes.size();
        bytes.resize(before + kChunk);
        const qsizetype read = decompressor.Read(bytes.data() + before, kChunk);
        bytes.resize(before + read);
        // A short read means the stream ended or the data ran out. For example, 70 000 output
        // bytes give a first read of 65 536 and a second of 4 464, which stops the loop.
        if (read < kChunk)
            break;
    }
    // Finished tells a truncated member apart from a complete one.
    if (!decompressor.Finished())
        throw EZDecompressionError(QStringLiteral("unexpected end of compressed data"));
    return bytes;
}

} // namespace Zelkan
