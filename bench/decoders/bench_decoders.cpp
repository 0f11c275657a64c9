// Frames per second of the video decoder brick on H.264 clips of 704x576 and 1920x1080, beside
// the ffmpeg program decoding the same clips to BGRA in the same run (one decoding thread, one
// filter thread, the brick's scaler flags, null output). Target: the brick at no less than 0.9 of
// ffmpeg's rate (printed at the end). The direct runs call the brick's frame decoding without the
// queues and count the C++ allocations it makes per frame once warm (target: none; FFmpeg keeps
// its own picture pools).
#include "bricks/decoders/video/viddecoder.h"
#include "tools/vrc3gen/video.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int64_t> gNews{0};

} // namespace

void* operator new(size_t size)
{
    gNews.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

struct TBenchClip
{
    QString path;
    std::vector<cMemBlock> frames;
};

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// An H.264 clip as a recorder's camera would send it (no B frames, a key frame a second), cut
// into "SCDV" blocks as the video stream brick makes them (ending in the decoder's padding); made
// once per size.
const TBenchClip& clipOf(int width, int height)
{
    static std::map<std::pair<int, int>, TBenchClip> clips;
    auto it = clips.find({width, height});
    if (it != clips.end())
        return it->second;
    TBenchClip& clip = clips[{width, height}];
    clip.path = tempDir().filePath(QString("clip_%1x%2.h264").arg(width).arg(height));
    const int frames = width > 1000 ? 100 : 250;
    QProcess p;
    p.start("ffmpeg", {"-nostdin",  "-v",
                       "error",     "-y",
                       "-f",        "lavfi",
                       "-i",        QString("testsrc2=size=%1x%2:rate=25").arg(width).arg(height),
                       "-frames:v", QString::number(frames),
                       "-pix_fmt",  "yuv420p",
                       "-c:v",      "libx264",
                       "-preset",   "veryfast",
                       "-g",        "25",
                       "-bf",       "0",
                       "-f",        "h264",
                       clip.path});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::cerr << "ffmpeg could not make the clip: " << p.readAllStandardError().toStdString()
                  << std::endl;
        std::exit(1);
    }
    QFile f(clip.path);
    f.open(QIODevice::ReadOnly);
    QList<TVideoFrame> cut;
    QString error;
    if (!cutFrames(eVideoCodec::H264, f.readAll(), cut, error)) {
        std::cerr << error.toStdString() << std::endl;
        std::exit(1);
    }
    for (int i = 0; i < cut.size(); ++i) {
        TVideoData h;
        h.time = 40 * uint64_t(i);
        h.frameType = cut[i].key ? 0 : 1;
        h.width = h.height = 0xFFFFFFFF;
        const uint32_t size = uint32_t(cut[i].bytes.size());
        cVideoFrameBlock frame = cVideoFrameBlock::WithTail(h, size, kCodedFramePadding, mk::kCodedVideo);
        std::memcpy(frame.GetWritableExtra(), cut[i].bytes.constData(), size);
        clip.frames.push_back(frame);
    }
    return clip;
}

TBrickConfig h264Config()
{
    TBrickConfig c;
    c.inFormat = mk::kFormatH264;
    c.inKind = mk::kCodedVideo;
    c.outFormat = mk::kFormatFrame;
    c.outKind = mk::kRawVideo;
    return c;
}

// Counts the pictures and lets them go at once, so their blocks return to the pool.
class CPictureCounter : public CBrick
{
public:
    bool onData(const cMemBlock& block) override
    {
        if (block.GetType() == mk::kRawVideo)
            count.fetch_add(1, std::memory_order_release);
        return true;
    }
    std::atomic<int64_t> count{0};
};

// A decoder brick for one benchmark, ended through Destroy like the engine ends it.
struct TDecoderOwner
{
    TDecoderOwner()
    {
        auto made = std::make_unique<CVidDecoder>();
        made->Create(h264Config());
        decoder = made.release();
    }
    ~TDecoderOwner() { destroyBrick(decoder); }
    CVidDecoder* decoder = nullptr;
};

void BM_VidDecoderBrick(benchmark::State& state)
{
    const TBenchClip& clip = clipOf(int(state.range(0)), int(state.range(1)));
    cWorkerThread sinkThread;
    sinkThread.create();
    TDecoderOwner owner;
    CPictureCounter sink;
    TBrickConfig sinkConfig;
    sinkConfig.queue = sinkThread.GetReceiver();
    sink.Create(sinkConfig);
    sink.ConnectAfter(owner.decoder);

    int64_t target = 0;
    for (auto _ : state) {
        for (const cMemBlock& f : clip.frames)
            owner.decoder->enqueueData(f);
        target += int64_t(clip.frames.size());
        while (sink.count.load(std::memory_order_acquire) < target)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(clip.frames.size()));
    sink.DisconnectFrom(owner.decoder);
}

void BM_VidDecoderDirect(benchmark::State& state)
{
    const TBenchClip& clip = clipOf(int(state.range(0)), int(state.range(1)));
    TDecoderOwner owner;
    CVidDecoder& d = *owner.decoder;
    // Warm: the first pass fills the pools.
    for (const cMemBlock& f : clip.frames)
        d.DecodeFrame(d.Main(), f);
    const int64_t newsBefore = gNews.load();
    const int inputBefore = d.InputAllocations();
    int64_t frames = 0;
    for (auto _ : state) {
        for (const cMemBlock& f : clip.frames)
            benchmark::DoNotOptimize(d.DecodeFrame(d.Main(), f));
        frames += int64_t(clip.frames.size());
    }
    state.SetItemsProcessed(frames);
    state.counters["news_per_frame"] =
        double(gNews.load() - newsBefore) / double(std::max<int64_t>(frames, 1));
    state.counters["input_allocations"] = double(d.InputAllocations() - inputBefore);
}

// The ffmpeg program on the same clip; its own measure of the decoding loop ("-benchmark"), so
// that starting the process and probing the file do not count.
void BM_FfmpegProgram(benchmark::State& state)
{
    const TBenchClip& clip = clipOf(int(state.range(0)), int(state.range(1)));
    const QRegularExpression rtime("rtime=([0-9.]+)s");
    for (auto _ : state) {
        QProcess p;
        p.start("ffmpeg", {"-nostdin", "-hide_banner", "-benchmark", "-threads", "1", "-filter_threads", "1",
                           "-f", "h264", "-i", clip.path, "-pix_fmt", "bgra", "-sws_flags", "fast_bilinear",
                           "-f", "null", "-"});
        p.waitForFinished(600000);
        const auto match = rtime.match(QString::fromLocal8Bit(p.readAllStandardError()));
        if (p.exitCode() != 0 || !match.hasMatch()) {
            state.SkipWithError("ffmpeg did not run");
            return;
        }
        state.SetIterationTime(match.captured(1).toDouble());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(clip.frames.size()));
}

BENCHMARK(BM_VidDecoderBrick)
    ->Args({704, 576})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(BM_FfmpegProgram)
    ->Args({704, 576})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_VidDecoderDirect)
    ->Args({704, 576})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);

// Keeps each run's rate by benchmark and clip size for the comparison.
class cRateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
                rates[run.run_name.function_name][run.run_name.args] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::map<std::string, double>> rates;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    cRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [size, brick] : reporter.rates["BM_VidDecoderBrick"]) {
        const double ffmpeg = reporter.rates["BM_FfmpegProgram"][size];
        if (ffmpeg <= 0)
            continue;
        std::cout << "H.264 " << size << ": brick " << std::fixed << std::setprecision(1) << brick
                  << " fps, ffmpeg " << ffmpeg << " fps, ratio " << std::setprecision(2) << brick / ffmpeg
                  << " (target: at least 0.90) " << (brick / ffmpeg >= 0.9 ? "met" : "NOT MET") << std::endl;
    }
    benchmark::Shutdown();
    return 0;
}
