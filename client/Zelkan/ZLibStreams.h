#pragma once

#include "Exceptions.h"
#include "ZelkanExport.h"

#include <QByteArray>

#include <memory>

namespace Zelkan {

/// zlib refused to compress.
class ZELKAN_EXPORT EZCompressionError : public Exception
{
public:
    using Exception::Exception;
    ZELKAN_EXCEPTION_CLASS(EZCompressionError)
};

/// Compressed data that zlib cannot read; the message is zlib's.
class ZELKAN_EXPORT EZDecompressionError : public Exception
{
public:
    using Exception::Exception;
    ZELKAN_EXCEPTION_CLASS(EZDecompressionError)
};

/// The two stream formats of zlib in use: RFC 1950 (bodies of HTTP messages) and an RFC
/// 1952 member (compressed XML texts).
enum class TZFormat {
    ZLib,
    GZip,
};

/// Deflates what is written onto the end of `target` as it comes (15-bit window, memory
/// level 8, default strategy). `Finish` writes the trailer; `target` must outlive the
/// compressor.
class ZELKAN_EXPORT TZCompressor
{
public:
    /// `level` is a zlib level: 0 (stored) to 9, or -1 for zlib's default.
    TZCompressor(QByteArray &target, int level, TZFormat format);
    ~TZCompressor();
    TZCompressor(const TZCompressor &) = delete;
    TZCompressor &operator=(const TZCompressor &) = delete;

    void Write(const char *data, qsizetype size);
    void Finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// Inflates a stream held in memory, on demand, so the whole uncompressed data never
/// has to be held at once. The source must outlive the decompressor.
class ZELKAN_EXPORT TZDecompressor
{
public:
    TZDecompressor(const char *data, qsizetype size, TZFormat format);
    ~TZDecompressor();
    TZDecompressor(const TZDecompressor &) = delete;
    TZDecompressor &operator=(const TZDecompressor &) = delete;

    /// Reads up to `size` bytes; fewer only at the end of the data (also when the stream
    /// breaks off). Raises EZDecompressionError for corrupt data.
    qsizetype Read(char *out, qsizetype size);
    /// The stream's end marker (and trailer) has been read.
    bool Finished() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

/// A gzip member of the bytes at zlib's default level.
ZELKAN_EXPORT QByteArray GZipCompress(const QByteArray &bytes);

/// The bytes of a gzip member; a broken-off or corrupt member raises EZDecompressionError.
ZELKAN_EXPORT QByteArray GZipDecompress(const QByteArray &member);

} // namespace Zelkan
