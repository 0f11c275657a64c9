// Time from the engine's "Play" to the first elementary frame at a decoder's input, and the
// latency of a seek (a play and a chunk request elsewhere in the archive), through the archive
// source plug-in and its whole chain (file reader, parser, video stream) on a 1 GiB archive in the
// page cache; beside the same figures for the file reader and the parser alone (a "Pla3" and a
// "CRq3" into the reader, the first video record out of the parser).
#include "tests/controller/testcontroller.h"

#include "tests/support/bricks/probebrick.h"
#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/kinds.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/writer.h"
#include "bricks/messages/catalogue/blocks.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>

namespace {

using tClock = std::chrono::steady_clock;

constexpr qint64 kArchiveBytes = 1ll << 30;
constexpr int kFrameBytes = 60000;
constexpr int kFramesPerChunk = 75; // 25 fps
constexpr uint32_t kStart = 1700000000;

struct TArchive
{
    QString path;
    QString error;
    uint32_t chunks = 0;
};

// A camera of 60,000-byte frames at 25 fps, chunk after chunk up to 1 GiB, written with the
// container library into a temporary folder; made on first use, removed at exit.
const TArchive& archive()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ostrovid-bench-sources-XXXXXX"));
    static TArchive a;
    if (!a.path.isEmpty() || !a.error.isEmpty())
        return a;
    if (QStorageInfo(dir.path()).bytesAvailable() < kArchiveBytes + (256ll << 20)) {
        a.error = QStringLiteral("not enough free disk space in %1 for the 1 GiB archive").arg(dir.path());
        return a;
    }
    a.path = dir.path() + QStringLiteral("/big.vrc3");
    QFile out(a.path);
    if (!out.open(QIODevice::WriteOnly)) {
        a.error = QStringLiteral("%1 cannot be written").arg(a.path);
        return a;
    }
    vrc3::TVrc3Header header;
    header.name = "bench";
    header.descriptors = {
        {0, vrc3::kStreamVideo, "mp4v", "Camera 0", "-width=1920 -height=1080 -base_fps=25 "}};
    for (int i = 1; i <= 8; ++i)
        header.texts.append({uint8_t(i), i == 1   ? QByteArray("utf8")
                                         : i == 2 ? QByteArray("UTC+0")
                                                  : QByteArray()});
    QByteArray bytes;
    vrc3::cVrc3Writer w(bytes);
    w.header(header);
    QByteArray frame(kFrameBytes, '\x5A');
    qint64 size = 0;
    for (uint32_t chunk = 0; size + bytes.size() < kArchiveBytes; ++chunk) {
        w.index(kStart + 3 * chunk);
        for (int f = 0; f < kFramesPerChunk; ++f)
            w.record(0, {reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size())}, 0,
                     uint16_t(f * 40), f % 25 == 0 ? 0 : 1);
        if (out.write(bytes) != bytes.size()) {
            a.error = QStringLiteral("%1 cannot be written").arg(a.path);
            return a;
        }
        size += bytes.size();
        bytes.clear();
        a.chunks = chunk + 1;
    }
    out.close();
    return a;
}

// Keeps the caller's events flowing while it waits.
bool waitFor(const std::function<bool()>& ready, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Notes the moment the first block of a kind arrives after it was armed.
struct TFirstArrival
{
    std::atomic<bool> armed{false};
    std::atomic<bool> seen{false};
    std::atomic<int64_t> at{0};
    std::atomic<int> ready{0};

    void Arm()
    {
        seen = false;
        armed = true;
    }
    void Note(uint32_t kind, uint32_t wanted)
    {
        if (kind == wanted && armed.exchange(false)) {
            at = tClock::now().time_since_epoch().count();
            seen = true;
        }
    }
    double SecondsSince(tClock::time_point from) const
    {
        return std::chrono::duration<double>(tClock::time_point(tClock::duration(at.load())) - from).count();
    }
};

uint64_t seekTarget(std::mt19937& random, uint32_t chunks)
{
    return (uint64_t(kStart) + 3ull * (random() % chunks)) * 1000 + 1500;
}

// ---- the source chain

struct TSourceRig
{
    cTestController controller;
    TFirstArrival first;
    uint64_t start = 0;

    bool Open(const QString& path)
    {
        if (!controller.Open(cTestController::FileConfig(path), {{0, 0}}))
            return false;
        const cTestController::TChannel& channel = controller.Channels().front();
        channel.input->SetKeepBlocks(false);
        channel.input->SetHook([this](CProbeBrick&, const CProbeBrick::Arrival& a) {
            first.Note(a.type, mk::kCodedVideo);
            if (notifySubKind(a.block) == mk::kTimeRange)
                start = payloadOf<TSrcTimeRange>(a.block)->start;
            if (notifySubKind(a.block) == mk::kDecoderReady)
                ++first.ready;
        });
        controller.RequestTimeRange();
        // The first open of an unknown file indexes it: that is not part of a play.
        return waitFor([this] { return start != 0; }, 600000);
    }
    uint64_t FirstTime() const { return start; }
    // A play and the chunk holding the time; the seconds until the first frame.
    double PlayAt(uint64_t timeMs, bool* ok)
    {
        const int readyBefore = first.ready;
        first.Arm();
        const auto t0 = tClock::now();
        controller.Play(timeMs);
        *ok = waitFor([&] { return first.ready > readyBefore; });
        controller.RequestChunk(timeMs, TCmdRequestChunk::kContaining);
        *ok = *ok && waitFor([&] { return first.seen.load(); });
        return first.SecondsSince(t0);
    }
};

// ---- the reader and the parser alone

struct TReaderRig
{
    cWorkerThread thread;
    CBrick* reader = nullptr;
    CBrick* parser = nullptr;
    CProbeBrick* sink = nullptr;
    TFirstArrival first;
    std::atomic<bool> listed{false};

    bool Open(const QString& path)
    {
        thread.create();
        TBrickConfig rc;
        rc.queue = thread.GetReceiver();
        rc.inFormat = mk::kFormatVrc3;
        rc.inKind = FOURCC("Fold");
        rc.outFormat = mk::kFormatVrc3;
        rc.outKind = mk::kRawData;
        const QByteArray p = path.toLocal8Bit();
        TBrickConfig::SetText(rc.param, std::string_view(p.constData(), size_t(p.size())));
        TBrickConfig pc;
        pc.queue = thread.GetReceiver();
        pc.inFormat = mk::kFormatVrc3;
        pc.inKind = mk::kRawData;
        pc.outFormat = mk::kFormatMany;
        pc.outKind = mk::kKindMany;
        QMetaObject::invokeMethod(
            thread.GetReceiver(),
            [&] {
                reader = CBrickLoader::CreateBrick(FOURCC("Read"), rc);
                parser = CBrickLoader::CreateBrick(FOURCC("Pars"), pc);
                sink = new CProbeBrick;
                sink->Create(pc);
                sink->SetKeepBlocks(false);
                sink->SetHook([this](CProbeBrick&, const CProbeBrick::Arrival& a) {
                    first.Note(a.type, mk::kVRC3Video);
                    if (a.type == mk::kArchivesInfo)
                        listed = true;
                });
                if (reader && parser) {
                    parser->ConnectAfter(reader);
                    sink->ConnectAfter(parser);
                    sink->ConnectOwned(reader);
                }
            },
            Qt::BlockingQueuedConnection);
        if (!reader || !parser)
            return false;
        const uint32_t unused = 0;
        reader->enqueueControl(cArchivesRequestCmd(&unused));
        return waitFor([this] { return listed.load(); }, 600000);
    }
    ~TReaderRig()
    {
        for (CBrick* b : {static_cast<CBrick*>(sink), parser, reader})
            if (b)
                destroyBrick(b);
        thread.GetReceiver()->Flush(10000);
    }
    static uint64_t FirstTime() { return uint64_t(kStart) * 1000; }
    double PlayAt(uint64_t timeMs, bool* ok)
    {
        first.Arm();
        const auto t0 = tClock::now();
        reader->enqueueControl(play3Cmd(timeMs));
        reader->enqueueControl(chunkRequest(timeMs, TCmdRequestChunk::kContaining));
        *ok = waitFor([&] { return first.seen.load(); });
        return first.SecondsSince(t0);
    }
};

// ---- the figures, for either chain

// A fresh chain each time: open (the index is cached after the first), play from the start.
template <class Rig> void BM_PlayToFirstFrame(benchmark::State& state)
{
    const TArchive& a = archive();
    if (!a.error.isEmpty())
        return state.SkipWithError(a.error.toLocal8Bit().constData());
    for (auto _ : state) {
        Rig rig;
        if (!rig.Open(a.path))
            return state.SkipWithError("the archive was not opened");
        bool ok = false;
        const double seconds = rig.PlayAt(rig.FirstTime(), &ok);
        if (!ok)
            return state.SkipWithError("no frame arrived");
        state.SetIterationTime(seconds);
    }
}

// One chain, a play and a chunk request at a random chunk each time.
template <class Rig> void BM_Seek(benchmark::State& state)
{
    const TArchive& a = archive();
    if (!a.error.isEmpty())
        return state.SkipWithError(a.error.toLocal8Bit().constData());
    Rig rig;
    if (!rig.Open(a.path))
        return state.SkipWithError("the archive was not opened");
    std::mt19937 random(7);
    for (auto _ : state) {
        bool ok = false;
        const double seconds = rig.PlayAt(seekTarget(random, a.chunks), &ok);
        if (!ok)
            return state.SkipWithError("no frame arrived after the seek");
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(BM_PlayToFirstFrame<TReaderRig>)
    ->Name("ReaderParser/PlayToFirstFrame")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_PlayToFirstFrame<TSourceRig>)
    ->Name("Source/PlayToFirstFrame")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_Seek<TReaderRig>)
    ->Name("ReaderParser/Seek")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);
BENCHMARK(BM_Seek<TSourceRig>)
    ->Name("Source/Seek")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("OSTROVID_BRICK_DIR"))
        CBrickLoader::SetPluginFolder(QStringLiteral(OV_BENCH_BRICK_DIR));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
