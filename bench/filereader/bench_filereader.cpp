// The file reader's indexing of a 1 GiB archive held in the page cache, through the parser
// plug-in, beside "cat" of the same file in the same run (target: at most twice cat's time); the
// same walk without bricks for reference; and chunk searches and activity histograms on the index
// of seven days of recording (target: under 1 ms per request).
#include "tests/support/bricks/probebrick.h"
#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/container/streamreader.h"
#include "bricks/messages/container/writer.h"
#include "bricks/readers/file/filereader.h"
#include "bricks/readers/file/readerblocks.h"
#include "bricks/readers/file/vrc3indexer.h"

#include "bench/support/catrun.h"
#include "bench/support/benchmain.h"
#include "bench/support/syntharchive.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr qint64 kArchiveBytes = 1ll << 30;
constexpr uint32_t kStart = 1700000000;

QString archivePath()
{
    static QTemporaryDir dir(QDir::tempPath() + "/ostrovid-bench-filereader-XXXXXX");
    return dir.path() + "/big.vrc3";
}

// A recording of one camera at 10 frames a second (20 to 50 kB a frame), IMA ADPCM sound and a
// text a second, in 3-second chunks, until the file holds 1 GiB; then read once into the cache.
const QString& benchArchive()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = archivePath();
    writeSynthArchive(path, kArchiveBytes, kStart, 7);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    while (!file.read(1 << 20).isEmpty()) {
    }
    return path;
}

void removeCache(const QString& archive)
{
    for (const char* ext : {"hdr", "id3", "evt"})
        QFile::remove(archive.chopped(4) + ext);
}

double catSeconds = 0, indexSeconds = 0;
int catRuns = 0, indexRuns = 0;

void BM_Cat(benchmark::State& state)
{
    const QString& path = benchArchive();
    if (!runCatBenchmark(state, path, catSeconds, catRuns))
        return;
    state.SetBytesProcessed(state.iterations() * kArchiveBytes);
}

// A serving reader opening the archive without its cache: the whole indexing run through the
// index reader and the parser plug-in, until the reader has written the cache and opened it.
void BM_IndexThroughParser(benchmark::State& state)
{
    const QString& path = benchArchive();
    if (!QFile::exists(QStringLiteral(OV_BENCH_BRICK_DIR) + "/libVRC3Parser.so")) {
        state.SkipWithError("no parser plug-in");
        return;
    }
    CBrickLoader::SetPluginFolder(QStringLiteral(OV_BENCH_BRICK_DIR));
    // The plug-ins are loaded once per process, as at a program's start, not in the first run.
    CBrickLoader::Plugins();
    cWorkerThread thread;
    thread.create();
    for (auto _ : state) {
        removeCache(path);
        CProbeBrick probe;
        TBrickConfig config;
        config.queue = thread.GetReceiver();
        probe.Create(config);
        config.brickClass = FOURCC("Read");
        config.inFormat = mk::kFormatVrc3;
        config.inKind = FOURCC("Fold");
        config.outFormat = mk::kFormatVrc3;
        config.outKind = mk::kRawData;
        TBrickConfig::SetText(config.param, path.toStdString());
        CVrc3FileReader* reader = nullptr;
        const auto start = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(
            thread.GetReceiver(),
            [&] {
                reader = std::make_unique<CVrc3FileReader>().release();
                probe.ConnectAfter(reader);
                reader->Create(config);
            },
            Qt::BlockingQueuedConnection);
        const bool done = probe.WaitUntil(
            [](const CProbeBrick& p) {
                for (const cMemBlock& b : p.Blocks(CProbeBrick::Kind::Notify)) {
                    if (notifySubKind(b) == mk::kNotifyMessage &&
                        payloadOf<TNotifyMessage>(b)->msgClass == mk::kMsgClear)
                        return true;
                }
                return false;
            },
            600000);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The index is ready once its cache file is written.
        const bool ready = done && QFile::exists(path.chopped(4) + "id3");
        QMetaObject::invokeMethod(
            thread.GetReceiver(), [&] { destroyBrick(reader); }, Qt::BlockingQueuedConnection);
        thread.GetReceiver()->Flush(10000);
        if (!ready) {
            state.SkipWithError("indexing did not finish");
            return;
        }
        indexSeconds += s;
        ++indexRuns;
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(state.iterations() * kArchiveBytes);
}

// The same index built by walking the mapped file with the container library, without bricks.
void BM_IndexWalk(benchmark::State& state)
{
    const QString& path = benchArchive();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const uchar* map = file.map(0, file.size());
    const std::span<const uint8_t> bytes(map, size_t(file.size()));
    for (auto _ : state) {
        cVrc3Indexer index;
        vrc3::cVrc3StreamReader reader(bytes);
        vrc3::cVrc3StreamReader::TItem item;
        while (reader.next(item)) {
            index.mRecordOffset = item.offset;
            if (item.kind == vrc3::cVrc3StreamReader::eItem::Header)
                index.TakeHeader(vrc3::headerRecord(item.header));
            else if (item.kind == vrc3::cVrc3StreamReader::eItem::Index)
                index.TakeIndex(vrc3::indexRecord(item.index));
            else if (item.kind == vrc3::cVrc3StreamReader::eItem::Record)
                index.TakeData(item.record.head, bytes.subspan(item.offset + 4, item.size - 4));
        }
        benchmark::DoNotOptimize(index.Current().chunks.size());
    }
    state.SetBytesProcessed(state.iterations() * kArchiveBytes);
}

// Seven days in hourly files: 168 entries of 1,200 chunks, activity on four channels.
cVrc3Indexer& weekIndex()
{
    static cVrc3Indexer index;
    static bool built = false;
    if (built)
        return index;
    std::mt19937 rng(3);
    for (uint32_t hour = 0; hour < 168; ++hour) {
        TIndexEntry e;
        e.fileName = QStringLiteral("/rec/%1.vrc3").arg(hour);
        e.step = 3;
        for (uint32_t k = 0; k < 1200; ++k) {
            TIndexChunk c;
            c.time = kStart + hour * 3600 + 3 * k;
            c.setOffset(uint64_t(k) * 900000);
            for (uint8_t ch = 0; ch < 4; ++ch)
                c.addActivity(ch, uint8_t(rng() % 63));
            e.chunks.append(c);
            e.recordOffsets.append(c.offset());
        }
        e.recordOffsets.append(1200ull * 900000);
        e.start = e.chunks.front().time;
        e.end = e.chunks.back().time + 3;
        index.AddEntry(e);
    }
    index.mReady = true;
    built = true;
    return index;
}

void BM_FindChunk(benchmark::State& state)
{
    cVrc3Indexer& index = weekIndex();
    std::mt19937 rng(11);
    const uint64_t week = 7ull * 86400 * 1000;
    for (auto _ : state) {
        const uint64_t t = uint64_t(kStart) * 1000 + rng() % week;
        TVRC3ChunkInfo out;
        benchmark::DoNotOptimize(index.FindChunk(t, 1 + rng() % 2, rng() % 2, &out));
        uint64_t from = 0, to = 0;
        benchmark::DoNotOptimize(
            index.ChunkRange(chunkNumber(out.position), chunkEntry(out.position), &from, &to));
    }
}

// Histograms over the whole week (coarse), one day (coarse) and ten minutes (fine).
void BM_FillActivity(benchmark::State& state)
{
    cVrc3Indexer& index = weekIndex();
    const uint64_t spanMs[] = {7ull * 86400 * 1000, 86400ull * 1000, 600ull * 1000};
    const int cells[] = {1000, 1440, 600};
    const int which = int(state.range(0));
    std::vector<uint8_t> out(static_cast<size_t>(cells[which]));
    const uint64_t from = uint64_t(kStart) * 1000 + (which == 0 ? 0 : 3ull * 86400 * 1000);
    for (auto _ : state) {
        TVRC3ActivityRequest req{from, from + spanMs[which], cells[which], 2};
        TActivityGist gist;
        benchmark::DoNotOptimize(index.FillActivity(req, &gist, out.data()));
    }
}

BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_IndexThroughParser)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_IndexWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindChunk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillActivity)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!runBenchmarks(argc, argv))
        return 1;
    if (catRuns && indexRuns) {
        const double cat = catSeconds / catRuns, index = indexSeconds / indexRuns;
        std::printf("indexing 1 GiB: %.0f ms, cat: %.0f ms, ratio %.2f (target at most 2) %s\n", index * 1000,
                    cat * 1000, index / cat, index / cat <= 2 ? "met" : "NOT MET");
    }
    removeCache(archivePath());
    return 0;
}
