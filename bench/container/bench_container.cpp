// Throughput of the container library: walking a stream, sizing and parsing block by block as an
// incremental reader does, the sync-word scan over bytes without sync words, and writing.
#include "bricks/messages/container/block.h"
#include "bricks/messages/container/streamreader.h"
#include "bricks/messages/container/syncscan.h"
#include "bricks/messages/container/writer.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace vrc3;

namespace {

// The channel numbers here must match those benchStream() and BM_WriteChunk() write to, because
// channelTypes() builds from this header the table that the block functions are given.
TVrc3Header benchHeader()
{
    TVrc3Header h;
    h.name = "bench";
    for (int cam = 0; cam < 4; ++cam)
        h.descriptors.append({uint8_t(cam), kStreamVideo, "H264", "cam", "-width=704 -height=576 "});
    h.descriptors.append({16, kStreamSound, "ima1", "mic", "-rate=8000 -bits=16 "});
    h.descriptors.append({253, kStreamText, "", "GPS", "-utf8 "});
    h.texts = {{1, "utf8"}, {2, "UTC+0"}};
    return h;
}

// About 64 MB: four cameras at 25 fps with 20 kB frames in 4 kB pieces, sound and GPS.
const QByteArray& benchStream()
{
    // Built once on first use and kept until the program ends, so spans over it stay valid. The
    // benchmarks fetch it before their loops, which keeps the building out of the measured time.
    static const QByteArray stream = [] {
        QByteArray out;
        out.reserve(70 << 20);
        cVrc3Writer w(out);
        w.header(benchHeader());
        const QByteArray frame(20000, 'f'), sound(400, 's'), gps(150, 'g');
        auto v = [](const QByteArray& a) {
            return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(a.constData()), a.size());
        };
        // The size is tested only between groups, so the stream passes 64 MiB by up to one group,
        // about 6 MB of frames; the reserve is set above that.
        for (uint32_t k = 0; out.size() < (64 << 20); ++k) {
            // A group covers three seconds: 75 frames 40 ms apart run from 0 to 2960 ms, which
            // fits 16 bits, and the next index is 3 seconds later.
            w.index(1700000000 + 3 * k);
            for (int f = 0; f < 75; ++f) {
                for (uint8_t cam = 0; cam < 4; ++cam)
                    w.record(cam, v(frame), 0, uint16_t(f * 40), f == 0 ? 0 : 1, 4096);
                if (f % 3 == 0)
                    w.record(16, v(sound));
                // Frames 0, 25 and 50 bring a GPS record, one per second, while sound comes every
                // third frame, 25 times in a group.
                if (f % 25 == 0)
                    w.record(253, v(gps));
            }
        }
        return out;
    }();
    return stream;
}

std::span<const uint8_t> view(const QByteArray& a)
{
    // The span does not own the bytes, so the array must outlive it and stay unchanged while it is
    // in use.
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

void BM_WalkStream(benchmark::State& state)
{
    const auto bytes = view(benchStream());
    for (auto _ : state) {
        // A new reader for each pass starts again at the first byte.
        cVrc3StreamReader r(bytes);
        cVrc3StreamReader::TItem item;
        size_t n = 0;
        while (r.next(item))
            ++n;
        // Using the count keeps the compiler from dropping the walk as work without a result.
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_WalkStream)->Unit(benchmark::kMillisecond);

void BM_SizeAndParseBlocks(benchmark::State& state)
{
    const auto bytes = view(benchStream());
    const TChannelTypes types = channelTypes(benchHeader());
    for (auto _ : state) {
        // The header block is parsed apart from the loop, and its size gives the offset of the
        // first block after it.
        size_t at = parseHeaderBlock(bytes).size;
        size_t n = 0;
        while (at < bytes.size()) {
            const auto rest = bytes.subspan(at);
            // blockAt() gets no more than kMaxHeadSize bytes, and fewer near the end, to find kind
            // and size; the parsers then receive everything from the block's start.
            const TBlockAt b =
                blockAt(rest.first(std::min(rest.size(), kMaxHeadSize)), eGeneration::Vrc3, types);
            // Without a valid size there is no step to the next block, so the pass ends here.
            if (!b.size.ok())
                break;
            // The sums of payload sizes and index times make use of the parsed values. Other kinds
            // of block are only stepped over.
            if (b.kind == eBlock::Record)
                n += parseRecord(rest, eGeneration::Vrc3, types).value.bytes.size();
            else if (b.kind == eBlock::Index)
                n += parseIndexBlock(rest).value.time;
            at += b.size.size;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SizeAndParseBlocks)->Unit(benchmark::kMillisecond);

void BM_SyncScanWithoutSyncWords(benchmark::State& state)
{
    std::vector<uint8_t> noise(16 << 20);
    // The fixed seed gives the same 16 MiB in each run, so results can be compared.
    std::mt19937 rng(1);
    for (auto& b : noise)
        b = uint8_t(rng() & 0x7F); // no sync word byte has its top bit clear
    for (auto _ : state)
        benchmark::DoNotOptimize(findSync(noise));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(noise.size()));
}
BENCHMARK(BM_SyncScanWithoutSyncWords)->Unit(benchmark::kMillisecond);

void BM_WriteChunk(benchmark::State& state)
{
    const QByteArray frame(20000, 'f');
    const auto v = view(frame);
    const TChannelTypes types = channelTypes(benchHeader());
    QByteArray out;
    for (auto _ : state) {
        // clear() also gives up the array's memory, so each pass times the growth of the output
        // along with the writing.
        out.clear();
        // No header is written in this benchmark, so the writer is given the channel types
        // directly.
        cVrc3Writer w(out, eGeneration::Vrc3, types);
        w.index(1700000000);
        // One chunk is an index and 75 frames from each of four cameras, 300 records with
        // 6,000,000 payload bytes.
        for (int f = 0; f < 75; ++f)
            for (uint8_t cam = 0; cam < 4; ++cam)
                w.record(cam, v, 0, uint16_t(f * 40), 1, 4096);
        benchmark::DoNotOptimize(out.data());
    }
    // Each pass writes the same records, so the size left by the last one stands for all of them.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_WriteChunk)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
