// A 1 GiB archive held in the page cache, played through the parser and the video stream brick
// (loaded as plug-ins, fed as an archive reader feeds them), beside cat of the same file to
// /dev/null in the same run. The play should reach at least a third of cat's rate; the ratio is
// printed at the end. Two archives: frames of 60,000 bytes, each one whole record, and frames of
// 240,000 bytes (the size of a large key frame), each written in four pieces that the stream joins.
#include "tools/brickdump/blockline.h"
#include "tools/brickdump/player.h"

#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/kinds.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/writer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr qint64 kArchiveBytes = 1ll << 30;
constexpr int kFramesPerChunk = 75; // 25 fps

// Counts the elementary bytes that reach the sinks.
class cCountingOutput : public cDumpOutput
{
public:
    void Block(uint32_t, const cMemBlock& block) override
    {
        const TBlockView view = viewOf(block);
        if (view.elementary)
            mBytes += view.bytes.size();
    }
    std::atomic<uint64_t> mBytes{0};
};

// A camera of frames of the given size at 25 fps and IMA sound, chunk after chunk up to 1 GiB;
// made on first use, removed at exit.
struct TArchive
{
    QString path;
    qint64 size = 0;
    uint64_t frames = 0;
    uint64_t frameBytes = 0;
};

const TArchive& archive(int frameBytes)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ostrovid-bench-parser-XXXXXX"));
    static std::map<int, TArchive> archives;
    TArchive& a = archives[frameBytes];
    if (!a.path.isEmpty())
        return a;
    a.path = dir.path() + QStringLiteral("/big%1.vrc3").arg(frameBytes);
    QFile out(a.path);
    out.open(QIODevice::WriteOnly);
    vrc3::TVrc3Header header;
    header.name = "bench";
    header.descriptors = {
        {0, vrc3::kStreamVideo, "mp4v", "Camera 0", "-width=1920 -height=1080 -base_fps=25 "},
        {16, vrc3::kStreamSound, "ima1", "Sound", "-rate=8000 -bits=16 "}};
    for (int i = 1; i <= 8; ++i)
        header.texts.append({uint8_t(i), i == 1   ? QByteArray("utf8")
                                         : i == 2 ? QByteArray("UTC+0")
                                                  : QByteArray()});
    QByteArray bytes;
    vrc3::cVrc3Writer w(bytes);
    w.header(header);
    QByteArray frame(frameBytes, Qt::Uninitialized);
    QByteArray sound(400, '\x11');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint32_t chunk = 0; a.size + bytes.size() < kArchiveBytes; ++chunk) {
        w.index(1700000000 + 3 * chunk);
        for (int f = 0; f < kFramesPerChunk; ++f) {
            for (int i = 0; i + 8 <= frame.size(); i += 8) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                std::memcpy(frame.data() + i, &x, 8);
            }
            w.record(0, {reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size())}, 0,
                     uint16_t(f * 40), f % 25 == 0 ? 0 : 1);
            ++a.frames;
            a.frameBytes += uint64_t(frame.size());
            if (f % 3 == 0)
                w.record(16, {reinterpret_cast<const uint8_t*>(sound.constData()), size_t(sound.size())});
        }
        out.write(bytes);
        a.size += bytes.size();
        bytes.clear();
    }
    out.close();
    return a;
}

bool runCat(const QString& path)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("cat"), {path});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

double gCatRate = 0;
double gPlayRate = 0;

void BM_CatToDevNull(benchmark::State& state)
{
    const TArchive& a = archive(int(state.range(0)));
    runCat(a.path); // into the page cache
    for (auto _ : state) {
        if (!runCat(a.path))
            state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * a.size);
}

// One play of channel 0 as brickdump plays it; false with the error.
bool playOnce(const TArchive& a, QString& error)
{
    cCountingOutput output;
    cDumpPlayer player(output);
    TDumpProbe probe;
    TDumpPlayRequest request;
    request.source = a.path;
    request.channels = {0};
    if (!player.Probe(a.path, probe, error) || !player.Play(request, probe, error))
        return false;
    if (output.mBytes != a.frameBytes) {
        error = QStringLiteral("%1 of %2 frame bytes came through").arg(output.mBytes).arg(a.frameBytes);
        return false;
    }
    return true;
}

void BM_ParserAndVideoStream(benchmark::State& state)
{
    const TArchive& a = archive(int(state.range(0)));
    CBrickLoader::SetPluginFolder(QStringLiteral(OV_BENCH_BRICK_DIR));
    // The first play reads the whole file into the page cache and lets a reader that indexes
    // archives do so; the timed plays are the steady state.
    QString error;
    if (!playOnce(a, error)) {
        state.SkipWithError(error.toLocal8Bit().constData());
        return;
    }
    for (auto _ : state) {
        if (!playOnce(a, error)) {
            state.SkipWithError(error.toLocal8Bit().constData());
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * a.size);
}

BENCHMARK(BM_CatToDevNull)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ParserAndVideoStream)
    ->Arg(60000)
    ->Arg(240000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Keeps the rates of cat and of the play of whole-record frames for the ratio printed at the end.
class cRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end() || r.run_name.args != "60000")
                continue;
            if (r.benchmark_name().find("Cat") != std::string::npos)
                gCatRate = it->second;
            else
                gPlayRate = it->second;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (gCatRate > 0 && gPlayRate > 0)
        std::printf("parser and video stream: %.0f MB/s, cat: %.0f MB/s, ratio %.2f (target at least 0.33) %s\n",
                    gPlayRate / 1e6, gCatRate / 1e6, gPlayRate / gCatRate,
                    gPlayRate / gCatRate >= 0.33 ? "met" : "NOT MET");
    benchmark::Shutdown();
    return 0;
}
