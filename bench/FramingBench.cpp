// Framing throughput of request and response bodies next to raw zlib on the same bytes,
// and uncompressed framing next to memcpy.
#include "HTTPStreams.h"

#include <benchmark/benchmark.h>

#include <QtEndian>

#include <zlib.h>

#include <cstring>

using namespace Zelkan;

namespace {

// Selects the payload: one 64 Mi-character string, an array of one million short strings, or the
// same million strings as a 1000 by 1000 matrix. The values 0 to 2 are also the first benchmark
// argument and the index into the payload cache.
enum Shape { OneLargeString, ManySmallStrings, Matrix };

// The bytes a shape puts on the wire (without the task word) and how to write and read it.
QString largeText()
{
    // Built on first use and kept for the life of the process, so its cost is not timed.
    static const QString text(64 * 1024 * 1024, QLatin1Char('a'));
    return text;
}

const QStringList &smallTexts()
{
    // Each text is cut to 20 characters. "row%1-" plus 16 letters is 21 to 26 characters long,
    // e.g. i = 0 gives "row0-abcdefghijklmno", so every entry has the same length.
    static const QStringList texts = [] {
        QStringList list;
        for (int i = 0; i < 1000000; ++i)
            list.append(QStringLiteral("row%1-abcdefghijklmnop").arg(i).left(20));
        return list;
    }();
    return texts;
}

void writeShape(Shape shape, TRequestStream &request)
{
    switch (shape) {
    case OneLargeString:
        request.WriteString(largeText());
        break;
    case ManySmallStrings:
        request.WriteStringArray(smallTexts());
        break;
    case Matrix:
        // Writes the two dimensions, then the million strings one by one; 1000 × 1000 equals the
        // list size, so ReadStringMatrix reads exactly what was written.
        request.WriteInt32(1000);
        request.WriteInt32(1000);
        for (const QString &text : smallTexts())
            request.WriteString(text);
        break;
    }
}

void readShape(Shape shape, TResponseStream &response)
{
    switch (shape) {
    case OneLargeString:
        benchmark::DoNotOptimize(response.ReadString());
        break;
    case ManySmallStrings:
        benchmark::DoNotOptimize(response.ReadStringArray());
        break;
    case Matrix:
        benchmark::DoNotOptimize(response.ReadStringMatrix());
        break;
    }
}

// Framed bytes of each shape, built once per shape without compression; mid(2) leaves only what
// writeShape produced, and this size is the byte count of every throughput figure. An empty entry
// means it has not been built yet.
const QByteArray &payload(Shape shape)
{
    static QByteArray cache[3];
    if (cache[shape].isEmpty()) {
        TRequestStream request(0x0F03, false, clNone);
        writeShape(shape, request);
        request.EndWrite();
        cache[shape] = request.SendStream().mid(2);
    }
    return cache[shape];
}

// -1 maps to zlib level 0, which only stores; 0 to 3 go through ZLibLevel, so raw zlib runs at the
// same level framing would use.
int zlibLevel(int level)
{
    return level < 0 ? 0 : ZLibLevel(static_cast<TCompressionLevel>(level));
}

// windowBits 15 gives the zlib-wrapped format that inflateInit in rawInflate expects. The output
// is sized by deflateBound so one Z_FINISH call completes, and is then trimmed to total_out.
QByteArray rawDeflate(const QByteArray &bytes, int level)
{
    z_stream stream {};
    deflateInit2(&stream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The caller sizes out to exactly the uncompressed length, so one Z_FINISH pass fills it.
void rawInflate(const QByteArray &compressed, QByteArray &out)
{
    z_stream stream {};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
}

// Level argument: -1 uncompressed, 0..3 the four compression levels.
void FrameWrite(benchmark::State &state)
{
    const auto shape = static_cast<Shape>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    for (auto _ : state) {
        // A level of -1 turns compression off and is clamped to 0 only so that the cast yields a
        // valid enumerator.
        TRequestStream request(0x0F03, level >= 0, static_cast<TCompressionLevel>(qMax(level, 0)));
        writeShape(shape, request);
        request.EndWrite();
        benchmark::DoNotOptimize(request.SendStream().constData());
    }
    // Throughput counts the uncompressed payload at every level, so rates compare directly with
    // RawDeflate and Memcpy.
    state.SetBytesProcessed(state.iterations() * payload(shape).size());
}

void RawDeflate(benchmark::State &state)
{
    const QByteArray &bytes = payload(static_cast<Shape>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rawDeflate(bytes, zlibLevel(static_cast<int>(state.range(1)))));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void FrameRead(benchmark::State &state)
{
    const auto shape = static_cast<Shape>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    // Built once, outside the timing: a leading 1 marks an uncompressed body and a 2 a
    // zlib-compressed one, produced here by rawDeflate at the level writing would use.
    const QByteArray body = level < 0 ? QByteArray(1, '\1') + payload(shape)
                                      : QByteArray(1, '\2') + rawDeflate(payload(shape), zlibLevel(level));
    for (auto _ : state) {
        TResponseStream response;
        // Each iteration starts a fresh stream on the prepared body, and StartRead must come
        // before any read.
        response.ReceiveStream() = body;
        response.StartRead();
        readShape(shape, response);
    }
    state.SetBytesProcessed(state.iterations() * payload(shape).size());
}

void RawInflate(benchmark::State &state)
{
    const QByteArray &bytes = payload(static_cast<Shape>(state.range(0)));
    const QByteArray compressed = rawDeflate(bytes, zlibLevel(static_cast<int>(state.range(1))));
    for (auto _ : state) {
        QByteArray out(bytes.size(), Qt::Uninitialized); // inflating makes new bytes, as framing does
        rawInflate(compressed, out);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// memcpy into a buffer that stays mapped between runs.
void Memcpy(benchmark::State &state)
{
    const QByteArray &bytes = payload(static_cast<Shape>(state.range(0)));
    QByteArray out(bytes.size(), '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
        // Keeps the copy from being dropped as unused, since out is never read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// memcpy into a newly allocated buffer, as framing must produce a new body or text.
void MemcpyFresh(benchmark::State &state)
{
    const QByteArray &bytes = payload(static_cast<Shape>(state.range(0)));
    for (auto _ : state) {
        QByteArray out(bytes.size(), Qt::Uninitialized);
        std::memcpy(out.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Registers {shape, level} pairs in the order range(0) and range(1) read them: 3 shapes × levels
// -1 to 3 gives 15 runs.
void shapesAndLevels(benchmark::internal::Benchmark *b)
{
    for (int shape = 0; shape < 3; ++shape)
        for (int level = -1; level <= 3; ++level)
            b->Args({ shape, level });
}

// The raw zlib runs leave out -1, giving 3 × 4 = 12 runs.
void shapesAndCompressedLevels(benchmark::internal::Benchmark *b)
{
    for (int shape = 0; shape < 3; ++shape)
        for (int level = 0; level <= 3; ++level)
            b->Args({ shape, level });
}

void shapes(benchmark::internal::Benchmark *b)
{
    for (int shape = 0; shape < 3; ++shape)
        b->Args({ shape });
}

} // namespace

// Each run lasts at least 0.5 s and reports its time in milliseconds.
BENCHMARK(FrameWrite)->Apply(shapesAndLevels)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(RawDeflate)->Apply(shapesAndCompressedLevels)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(FrameRead)->Apply(shapesAndLevels)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(RawInflate)->Apply(shapesAndCompressedLevels)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(Memcpy)->Apply(shapes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(MemcpyFresh)->Apply(shapes)->Unit(benchmark::kMillisecond)->MinTime(0.5);

BENCHMARK_MAIN();
