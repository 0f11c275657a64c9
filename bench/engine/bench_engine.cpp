// Playback through the engine controller and the engine bridge, as the viewer plays:
//  - 16 channels of 704x576 H.264 at 25 fps from 4 archives (4 cameras each), played at normal
//    speed for 60 s in this process: pictures delivered per second per channel (target: 25), CPU
//    seconds per channel-second beside `ffmpeg -threads 1 ... -f null -` decoding the same stream
//    (target: at most 1.2x; also shown beside ffmpeg's decoding to BGRA pictures, as the engine
//    hands them out), peak memory;
//  - 100 random seeks on a 704x576 H.264 archive with a key frame every 2 s through one
//    `engineplay --at ...` run: worst latency (target: at most 300 ms) and median, beside the
//    median of ffmpeg's accurate seek `ffmpeg -ss T -i ... -frames:v 1 -f null -` (a whole process
//    each, start-up included, on the same stream in a seekable container).
// OSTROVID_BENCH_PLAY_S sets the play's seconds (default 60); OSTROVID_BENCH_DIR keeps the
// archives in that folder between runs (default: a temporary folder, removed at the end).
#include "bench/playback/processrun.h"
#include "bench/support/benchmain.h"
#include "platform/gantry/brickloader.h"
#include "tools/engineplay/enginesession.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

// Times the engine and ffmpeg on the same generated H.264 streams and judges the figures against
// targets. Helpers make each stream or archive on first use under workDir(), and a later call
// finds the file and returns its path. The benchmarks leave their figures in the shared gResults,
// and summary() reads them once all have run, so a filtered-out benchmark keeps its initial value
// there and its lines are left out. The play runs inside this process, while generators, ffmpeg
// and engineplay run as child processes, which keeps their CPU time out of the engine's figure.
constexpr uint32_t kStart = 1700000000;
// The engine session and engineplay take positions in milliseconds, while vrc3gen is given the
// start in seconds, so both forms are kept and must agree.
constexpr int64_t kStartMs = int64_t(kStart) * 1000;
constexpr int kFps = 25;
constexpr int kArchives = 4;
constexpr int kCameras = 4;
constexpr int kSeeks = 100;
constexpr int kSeekArchiveSeconds = 60;

int playSeconds()
{
    // An unset or non-numeric variable reads as 0, so it falls back to 60 together with zero and
    // negative values.
    const int s = qEnvironmentVariableIntValue("OSTROVID_BENCH_PLAY_S");
    return s > 0 ? s : 60;
}

// Gives the one folder that every stream and archive goes into, so that files made by one
// benchmark are found by the next.
QString workDir()
{
    const QString kept = qEnvironmentVariable("OSTROVID_BENCH_DIR");
    if (!kept.isEmpty()) {
        QDir().mkpath(kept);
        return kept;
    }
    // Static, so each call in the process gets the same folder and it is removed only at exit; a
    // local object would delete the files on return.
    static QTemporaryDir dir(QDir::tempPath() + "/ostrovid-bench-engine-XXXXXX");
    return dir.path();
}

QString program(const char* name)
{
    return QStringLiteral(OV_BENCH_BIN_DIR) + "/" + name;
}

// Runs a program to its end with no time limit. On failure it prints the program's error output
// and returns false, leaving *out untouched; standard output is handed over only on success.
bool runQuiet(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    // waitForFinished is also false when the program could not start. The exit status is tested
    // before the exit code because the code means nothing after a crash.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// 704x576 H.264 at 25 fps with a key frame every 2 s, made once.
QString elementaryStream(int seconds)
{
    // The length is part of the name because the benchmarks need different ones: a 60 s play uses
    // d1-64s.h264, the seeks d1-60s.h264.
    const QString path = workDir() + QStringLiteral("/d1-%1s.h264").arg(seconds);
    if (QFile::exists(path))
        return path;
    // -g and -keyint_min of 50 with scene-cut detection off put a key frame exactly every 50
    // frames, which is 2 s at 25 fps. Seek latency depends on this distance, so an extra key frame
    // at a scene change would alter the result.
    runQuiet("ffmpeg", {"-nostdin",
                        "-v",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        QStringLiteral("testsrc2=size=704x576:rate=%1").arg(kFps),
                        "-frames:v",
                        QString::number(seconds * kFps),
                        "-pix_fmt",
                        "yuv420p",
                        "-c:v",
                        "libx264",
                        "-preset",
                        "veryfast",
                        "-bf",
                        "0",
                        "-g",
                        "50",
                        "-keyint_min",
                        "50",
                        "-sc_threshold",
                        "0",
                        "-f",
                        "h264",
                        path});
    return path;
}

// An archive holding the stream on cameras 0 to cameras-1.
QString archiveOf(const QString& es, int seconds, int cameras, const QString& name)
{
    const QString path = workDir() + "/" + name + ".vrc3";
    if (QFile::exists(path))
        return path;
    QStringList args;
    // Every camera gets the same stream under its own number, for example "2:h264:<path>:25" for
    // camera 2, so all channels carry an equal decoding load.
    for (int c = 0; c < cameras; ++c)
        args << "--video-es" << QStringLiteral("%1:h264:%2:%3").arg(c).arg(es).arg(kFps);
    // The units differ: the start is in seconds, the duration in milliseconds, so 64 s is passed
    // as 64000.
    args << "--start" << QString::number(kStart) << "--duration" << QString::number(seconds * 1000) << path;
    runQuiet(program("vrc3gen"), args);
    return path;
}

// User plus system time summed over all threads of this process. Child processes are not included,
// so only differences between two calls around in-process work are meaningful.
double cpuSecondsOfThisProcess()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The highest resident size since the process started, in KiB on Linux. It never falls, so it
// covers everything done before the call, not just the last step.
int64_t peakKiBOfThisProcess()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Keeps Qt events running while it waits, testing the condition every 5 ms until it holds or ms
// have passed. An empty done means waiting out the full time. The caller is not told which of the
// two ended the wait.
void runLoop(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if ((done && done()) || deadline.hasExpired())
            loop.quit();
    });
    tick.start(5);
    loop.exec();
}

// Figures start at a value that says "not measured": -1 for the seeks, 0 for the play and the
// ffmpeg decoding. summary() relies on these to leave lines out.
struct TResults
{
    double picturesPerSecond = 0; // the slowest channel's
    double cpuPerChannelSecond = 0;
    double framesPassed = 0;  // by the clock during the play
    double shownOfPassed = 0; // the slowest channel's pictures against those frames
    double ffmpegCpuPerChannelSecond = 0;
    double ffmpegBgraCpuPerChannelSecond = 0;
    int64_t peakKiB = 0;
    double seekWorstMs = -1;
    double seekMedianMs = -1;
    double ffmpegSeekMedianMs = -1;
} gResults;

// Takes a copy, so sorting leaves the caller's order alone. For an even count it returns the upper
// of the two middle values: of 100 samples, index 50, the 51st smallest. Empty input gives -1, the
// "not measured" mark.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_Play16Channels(benchmark::State& state)
{
    const int seconds = playSeconds();
    // The stream runs 4 s longer than the timed play, so that the end of the archive stays out of
    // the measurement.
    const QString es = elementaryStream(seconds + 4);
    std::vector<TPlaySource> sources;
    for (int a = 0; a < kArchives; ++a) {
        TPlaySource source;
        QString error;
        if (!TPlaySource::FromArgument(archiveOf(es, seconds + 4, kCameras, QStringLiteral("play%1").arg(a)),
                                       source, error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        sources.push_back(source);
    }
    for (auto _ : state) {
        cEngineSession session;
        // Both vectors are indexed by the picture's slot, so slots must lie in 0 to 15, one for
        // each AddVideo call below.
        std::vector<int> pictures(kArchives * kCameras, 0);
        std::vector<bool> started(pictures.size(), false);
        bool counting = false;
        // Notes the first picture of a slot at any time, but counts pictures only while the timed
        // part runs, so those from the start position do not raise the rate.
        session.onPicture = [&](const TPlayPicture& p) {
            started[size_t(p.slot)] = true;
            if (counting)
                ++pictures[size_t(p.slot)];
        };
        QString error;
        for (const TPlaySource& source : sources)
            for (uint32_t c = 0; c < kCameras; ++c)
                if (!session.AddVideo(source, c, error)) {
                    state.SkipWithError(qPrintable(error));
                    return;
                }
        // Holds the clock at the start position until each channel has delivered a picture, which
        // keeps opening and plug-in loading out of the timed part. After 60 s the play starts even
        // if some channel has shown nothing.
        session.SetSpeed(0);
        session.SetPosition(kStartMs);
        runLoop([&] { return std::all_of(started.begin(), started.end(), [](bool b) { return b; }); }, 60000);
        // CPU time and position are read just before the speed is set, and again after it returns
        // to 0, so both differences span the same stretch of play.
        const double cpuBefore = cpuSecondsOfThisProcess();
        const int64_t positionBefore = session.Position();
        counting = true;
        session.SetSpeed(3);
        runLoop({}, seconds * 1000);
        counting = false;
        session.SetSpeed(0);
        const double cpu = cpuSecondsOfThisProcess() - cpuBefore;
        // Frames the clock passed on each channel, against which the pictures shown are counted.
        gResults.framesPassed = double(session.Position() - positionBefore) * kFps / 1000;
        state.SetIterationTime(seconds);
        // The slowest channel decides, so one starved channel cannot hide behind an average. With
        // 1470 pictures in 60 s it gives 24.5 per second, and 1470 / 1500 = 0.98 of the frames if
        // the clock moved 60000 ms.
        const int slowest = *std::min_element(pictures.begin(), pictures.end());
        gResults.picturesPerSecond = double(slowest) / seconds;
        // Divides by channels times seconds: 48 CPU seconds over 16 x 60 = 960 channel-seconds is
        // 0.05.
        gResults.cpuPerChannelSecond = cpu / (double(pictures.size()) * seconds);
        gResults.shownOfPassed = gResults.framesPassed > 0 ? double(slowest) / gResults.framesPassed : 0;
        state.counters["pictures_per_s_slowest"] = gResults.picturesPerSecond;
        state.counters["shown_of_passed"] = gResults.shownOfPassed;
        state.counters["cpu_per_channel_s"] = gResults.cpuPerChannelSecond;
    }
    gResults.peakKiB = peakKiBOfThisProcess();
    state.counters["peak_MiB"] = double(gResults.peakKiB) / 1024;
}

// ffmpeg's decoding of the same stream on one thread; with `bgra` also turned into the pictures
// the engine hands out (BGRA by the same scaler flags), which plain decoding to null leaves out.
void ffmpegDecode(benchmark::State& state, bool bgra, double& result)
{
    const int seconds = playSeconds();
    const QString es = elementaryStream(seconds + 4);
    // -threads stands before -i so that it applies to the decoder. -frames:v stops after the
    // played length, 1500 frames for 60 s, although the stream holds 4 s more.
    QStringList args{"-nostdin",
                     "-v",
                     "error",
                     "-threads",
                     "1",
                     "-f",
                     "h264",
                     "-i",
                     es,
                     "-frames:v",
                     QString::number(seconds * kFps)};
    // These must follow the input and precede the output, since ffmpeg applies options to the next
    // file named.
    if (bgra)
        args << "-pix_fmt"
             << "bgra"
             << "-sws_flags"
             << "fast_bilinear";
    args << "-f"
         << "null"
         << "-";
    for (auto _ : state) {
        const TProcessRun run = runProcess("ffmpeg", args);
        if (!run.ok) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(run.seconds);
        // One process decodes one channel, so dividing by the stream seconds gives the same unit
        // as the engine's cpuPerChannelSecond.
        result = run.cpuSeconds / seconds;
        state.counters["cpu_per_channel_s"] = result;
    }
}

void BM_FfmpegDecode(benchmark::State& state)
{
    ffmpegDecode(state, false, gResults.ffmpegCpuPerChannelSecond);
}

void BM_FfmpegDecodeToBgra(benchmark::State& state)
{
    ffmpegDecode(state, true, gResults.ffmpegBgraCpuPerChannelSecond);
}

std::vector<int64_t> seekPositions()
{
    // The fixed seed makes every call return the same positions, so the engine and ffmpeg are
    // compared on identical seeks.
    std::mt19937 random(21);
    // Both bounds are inclusive; the -1 keeps the last offset at 59999 ms, inside the 60 s
    // archive.
    std::uniform_int_distribution<int64_t> offset(0, kSeekArchiveSeconds * 1000 - 1);
    std::vector<int64_t> positions;
    for (int i = 0; i < kSeeks; ++i)
        positions.push_back(kStartMs + offset(random));
    return positions;
}

// Passes all positions to a single engineplay process and reads one latency per seek from its
// output, so process start-up is not part of each seek as it is for ffmpeg.
void BM_Seek100(benchmark::State& state)
{
    const QString es = elementaryStream(kSeekArchiveSeconds);
    const QString archive = archiveOf(es, kSeekArchiveSeconds, 1, "seek");
    QStringList args;
    for (int64_t ms : seekPositions())
        args << "--at" << QString::number(ms);
    args << archive << "0";
    for (auto _ : state) {
        QByteArray out;
        if (!runQuiet(program("engineplay"), args, &out)) {
            state.SkipWithError("engineplay failed");
            return;
        }
        std::vector<double> latencies;
        // Takes what follows "latency_ms=" (11 characters) to the end of the line, so the latency
        // must be the last field, as in "seek ms=1700000012345 latency_ms=87.5".
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("seek ms="))
                latencies.push_back(line.mid(line.indexOf("latency_ms=") + 11).toDouble());
        // A missing answer could be the slowest one, so an incomplete set is rejected instead of
        // giving a flattering worst case.
        if (latencies.size() != size_t(kSeeks)) {
            state.SkipWithError("engineplay answered fewer seeks");
            return;
        }
        gResults.seekWorstMs = *std::max_element(latencies.begin(), latencies.end());
        gResults.seekMedianMs = median(latencies);
        // The reported time is the median seek, not the whole run: 87.5 ms is set as 0.0875 s.
        state.SetIterationTime(gResults.seekMedianMs / 1000);
        state.counters["worst_ms"] = gResults.seekWorstMs;
        state.counters["median_ms"] = gResults.seekMedianMs;
    }
}

void BM_FfmpegSeek100(benchmark::State& state)
{
    const QString es = elementaryStream(kSeekArchiveSeconds);
    const QString mkv = workDir() + "/seek.mkv";
    // A raw H.264 stream has no container timestamps or index to seek by, so it is wrapped at 25
    // fps; -c copy keeps the coded pictures unchanged.
    if (!QFile::exists(mkv))
        runQuiet("ffmpeg", {"-nostdin", "-v", "error", "-y", "-framerate", QString::number(kFps), "-f",
                            "h264", "-i", es, "-c", "copy", mkv});
    for (auto _ : state) {
        std::vector<double> ms;
        for (int64_t position : seekPositions()) {
            // Turns the absolute position back into an offset from the start of the file:
            // 1700000012345 becomes 12.345 s.
            const double t = double(position - kStartMs) / 1000;
            // With -ss before -i ffmpeg jumps to a key frame at or before the time and decodes
            // forward to it, which is the work an exact seek needs.
            const TProcessRun run =
                runProcess("ffmpeg", {"-nostdin", "-v", "error", "-ss", QString::number(t, 'f', 3), "-i", mkv,
                                      "-frames:v", "1", "-f", "null", "-"});
            if (!run.ok) {
                state.SkipWithError("ffmpeg failed");
                return;
            }
            ms.push_back(run.seconds * 1000);
        }
        gResults.ffmpegSeekMedianMs = median(ms);
        state.SetIterationTime(gResults.ffmpegSeekMedianMs / 1000);
        state.counters["median_ms"] = gResults.ffmpegSeekMedianMs;
    }
}

// Manual time means each benchmark must call SetIterationTime itself. One iteration is enough
// because it already holds a whole play, a whole decode or 100 seeks.
BENCHMARK(BM_Play16Channels)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegDecode)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FfmpegDecodeToBgra)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Seek100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegSeek100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints nothing for a negative value, the mark of a benchmark that did not run. atLeast chooses
// the direction, and a value equal to the target counts as met: 1.15 against at most 1.2 is met,
// 24.5 against at least 25 is not.
void verdict(const char* what, double value, double target, bool atLeast, const char* unit)
{
    if (value < 0)
        return;
    const bool met = atLeast ? value >= target : value <= target;
    std::printf("%-58s %8.3f%s (target: %s %.2f%s) %s\n", what, value, unit, atLeast ? "at least" : "at most",
                target, unit, met ? "met" : "NOT MET");
}

void summary()
{
    const TResults& r = gResults;
    if (r.picturesPerSecond > 0) {
        verdict("16 channels at normal speed: pictures/s of the slowest", r.picturesPerSecond, kFps, true,
                "");
        std::printf("%-58s %8.3f (%.0f frames passed by the clock)\n",
                    "  of the frames the clock passed, shown", r.shownOfPassed, r.framesPassed);
        std::printf("%-58s %8.4f s\n", "CPU per channel-second, engine", r.cpuPerChannelSecond);
        // The ratio is formed only when ffmpeg's figure exists, as it would otherwise divide by
        // zero.
        if (r.ffmpegCpuPerChannelSecond > 0) {
            std::printf("%-58s %8.4f s\n", "CPU per channel-second, ffmpeg -threads 1",
                        r.ffmpegCpuPerChannelSecond);
            verdict("CPU per channel-second beside ffmpeg",
                    r.cpuPerChannelSecond / r.ffmpegCpuPerChannelSecond, 1.2, false, "x");
        }
        // Shown for comparison only, without a verdict; the 1.2x target applies to plain decoding.
        if (r.ffmpegBgraCpuPerChannelSecond > 0)
            std::printf("%-58s %8.4f s (%.2fx)\n", "CPU per channel-second, ffmpeg -threads 1 to BGRA",
                        r.ffmpegBgraCpuPerChannelSecond,
                        r.cpuPerChannelSecond / r.ffmpegBgraCpuPerChannelSecond);
        std::printf("%-58s %8.1f MiB\n", "peak memory of the 16-channel play", r.peakKiB / 1024.0);
    }
    verdict("100 random seeks: worst latency", r.seekWorstMs, 300, false, " ms");
    // Printed directly and not through verdict(), so the medians need their own test for -1.
    if (r.seekMedianMs >= 0)
        std::printf("%-58s %8.1f ms\n", "100 random seeks: median latency", r.seekMedianMs);
    if (r.ffmpegSeekMedianMs >= 0)
        std::printf("%-58s %8.1f ms\n", "ffmpeg -ss accurate seek, median (whole process)",
                    r.ffmpegSeekMedianMs);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QGuiApplication, whose constructor chooses the platform plug-in.
    useOffscreenUnlessSet();
    QGuiApplication app(argc, argv);
    // The in-process play loads the build's plug-ins, not a folder beside this program.
    if (qEnvironmentVariableIsEmpty("OSTROVID_BRICK_DIR"))
        CBrickLoader::SetPluginFolder(QStringLiteral(OV_BENCH_BRICK_DIR));
    // On failure the program ends with 1 and prints no summary; a missed target, by contrast, is
    // only printed and still returns 0.
    if (!runBenchmarks(argc, argv))
        return 1;
    summary();
    return 0;
}
