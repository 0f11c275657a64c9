// Playback through brickdump as whole processes, beside cat of the same bytes in the same run:
//  - play of a 1 GiB archive, one channel to /dev/null, warm page cache (target: at least 0.33 of
//    cat's rate);
//  - first indexing of it, "--list" without cache files (target: at most twice cat's time);
//  - folders of 10, 100 and 1000 small archives: first (uncached) play against indexing each file
//    once (target: at most 1.5 times), then warm listing and first block (target: 1 s each);
//  - start-up to the first block of a one-chunk file (target: 0.1 s);
//  - peak memory of plays of 3 MB, 100 MB and 1 GiB (target: flat within 10 MB from 100 MB on);
//  - recorder-disk play: a recording on an ext3 image of 4 KiB blocks, played one channel to
//    /dev/null, beside debugfs's dump of the same file (target: at least twice debugfs's rate);
//    OSTROVID_BENCH_DISK_MB sets its size (default 1024: at a quarter of that, start-up weighs on the
//    ratio);
//  - network play: one channel of an archive served by the simulated recorder on loopback, beside a
//    plain C client that logs in, enables the channel and reads the same chunk answers (target: at
//    least half its rate); OSTROVID_BENCH_NET_MB sets the archive's size (default 256: the
//    recorder holds it in memory);
//  - a soak: 10 GiB played (a folder of ten 1 GiB archives), resident size sampled every second,
//    flat within 10 MB after warm-up. Run it alone with --benchmark_filter=Soak.
// OSTROVID_BENCH_MB sets the large archive's size (default 1024); OSTROVID_BENCH_DIR keeps the
// archives in that folder between runs (default: a temporary folder, removed at the end).
#include "bench/playback/processrun.h"
#include "bench/support/benchmain.h"
#include "bench/support/syntharchive.h"
#include "tests/bricks/readers/disk/diskfixture.h"
#include "tests/bricks/readers/ext2/ext2fixture.h"
#include "tools/fake-recorder/recorderarchive.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStart = 1700000000;

int64_t largeBytes()
{
    const int64_t mb = qEnvironmentVariableIntValue("OSTROVID_BENCH_MB");
    return (mb > 0 ? mb : 1024) << 20;
}

QString brickdump()
{
    return QStringLiteral(OV_BENCH_BIN_DIR) + "/brickdump";
}

QString workDir()
{
    const QString kept = qEnvironmentVariable("OSTROVID_BENCH_DIR");
    if (!kept.isEmpty()) {
        QDir().mkpath(kept);
        return kept;
    }
    static QTemporaryDir dir(QDir::tempPath() + "/ostrovid-bench-playback-XXXXXX");
    return dir.path();
}

void removeCaches(const QString& folderOrFile)
{
    const QFileInfo info(folderOrFile);
    QDir dir = info.isDir() ? QDir(folderOrFile) : info.dir();
    for (const QString& name : dir.entryList({"*.id3", "*.hdr", "*.evt"}, QDir::Files))
        dir.remove(name);
}

void warm(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        while (!file.read(1 << 20).isEmpty()) {
        }
}

// The archive of `mb` MiB (made once) and its last second.
QString archiveOf(int64_t bytes, const char* name)
{
    const QString path = workDir() + "/" + name + ".vrc3";
    if (!QFile::exists(path))
        writeSynthArchive(path, bytes, kStart);
    warm(path);
    return path;
}

QString largeArchive()
{
    return archiveOf(largeBytes(), "large");
}

// A folder of `count` archives of about 1 MiB, one after the other in time.
QString folderOf(int count)
{
    const QString path = workDir() + QStringLiteral("/folder%1").arg(count);
    if (QDir(path).exists())
        return path;
    QDir().mkpath(path);
    uint32_t t = kStart;
    for (int i = 0; i < count; ++i) {
        const QString file = path + QStringLiteral("/%1.vrc3").arg(i, 5, 10, QLatin1Char('0'));
        t = writeSynthArchive(file, 1 << 20, t) + 60;
        // Newest file last in time, as a recorder writes them.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(kStart + i);
        QFile f(file);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(when, QFileDevice::FileModificationTime);
    }
    return path;
}

// Medians of whole-process runs, by measure.
std::map<std::string, std::vector<double>> gSeconds;
std::map<std::string, int64_t> gPeakKiB;

double median(const std::string& key)
{
    std::vector<double> v = gSeconds[key];
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times `program args` once per iteration, after `before` (not timed) each time.
void timeRuns(benchmark::State& state, const std::string& key, const QString& program,
              const QStringList& args, const std::function<void()>& before = {})
{
    for (auto _ : state) {
        if (before)
            before();
        const TProcessRun run = runProcess(program, args);
        if (!run.ok) {
            state.SkipWithError((key + " failed").c_str());
            return;
        }
        gSeconds[key].push_back(run.seconds);
        gPeakKiB[key] = std::max(gPeakKiB[key], run.peakKiB);
        state.SetIterationTime(run.seconds);
    }
    state.counters["peak_MiB"] = double(gPeakKiB[key]) / 1024;
}

QStringList playArgs(const QString& source)
{
    return {"--channel", "0", "--es", "/dev/null", source};
}

void BM_Cat(benchmark::State& state)
{
    timeRuns(state, "cat", "cat", {largeArchive()});
}

void BM_Play(benchmark::State& state)
{
    const QString path = largeArchive();
    runProcess(brickdump(), {"--list", path}); // the cache files: this measures play alone
    timeRuns(state, "play", brickdump(), playArgs(path));
}

void BM_FirstIndexing(benchmark::State& state)
{
    const QString path = largeArchive();
    timeRuns(state, "index", brickdump(), {"--list", path}, [&] { removeCaches(path); });
}

// One file's indexing, the reference of a folder's first play (each file indexed once): a list of
// a 1 MiB file without its cache files less the list of it with them, right after, both whole
// processes; one pair per iteration, each on another file, the median taken.
void BM_OneFileIndexing(benchmark::State& state)
{
    const QString folder = folderOf(100);
    int n = 0;
    for (auto _ : state) {
        const QString file = folder + QStringLiteral("/%1.vrc3").arg(n++ % 100, 5, 10, QLatin1Char('0'));
        removeCaches(folder);
        const TProcessRun cold = runProcess(brickdump(), {"--list", file});
        const TProcessRun warm = runProcess(brickdump(), {"--list", file});
        if (!cold.ok || !warm.ok) {
            state.SkipWithError("list failed");
            return;
        }
        gSeconds["onefile"].push_back(cold.seconds - warm.seconds);
        gSeconds["onefilewarm"].push_back(warm.seconds);
        state.SetIterationTime(std::max(cold.seconds - warm.seconds, 1e-6));
    }
}

void BM_Startup(benchmark::State& state)
{
    const QString path = archiveOf(1, "tiny"); // one chunk
    runProcess(brickdump(), {"--list", path});
    timeRuns(state, "startup", brickdump(), playArgs(path));
}

void BM_FolderFirstPlay(benchmark::State& state)
{
    const QString folder = folderOf(int(state.range(0)));
    timeRuns(state, "folderplay" + std::to_string(state.range(0)), brickdump(), playArgs(folder),
             [&] { removeCaches(folder); });
}

void BM_FolderWarmListing(benchmark::State& state)
{
    const QString folder = folderOf(int(state.range(0)));
    runProcess(brickdump(), playArgs(folder)); // every file's cache
    timeRuns(state, "folderlist" + std::to_string(state.range(0)), brickdump(), {"--list", folder});
}

void BM_FolderFirstBlock(benchmark::State& state)
{
    const QString folder = folderOf(int(state.range(0)));
    runProcess(brickdump(), playArgs(folder));
    const QString first = QString::number(uint64_t(kStart) * 1000);
    timeRuns(state, "folderblock" + std::to_string(state.range(0)), brickdump(),
             {"--channel", "0", "--from", first, "--to", first, "--es", "/dev/null", folder});
}

// The recorder disk, made once: an ext3 image of 4 KiB blocks whose recorder folder "rec" holds one
// recording with its tag file.
const diskfixture::TDisk& benchDisk()
{
    static const diskfixture::TDisk disk = [] {
        qputenv("OV_TEST_TMP", workDir().toLocal8Bit());
        const int64_t mb = qEnvironmentVariableIntValue("OSTROVID_BENCH_DISK_MB");
        const QString source = workDir() + "/disksource.vrc3";
        writeSynthArchive(source, (mb > 0 ? mb : 1024) << 20, kStart);
        diskfixture::TRecordingFiles r;
        r.number = QStringLiteral("30");
        r.data = diskfixture::ReadFile(source);
        QFile::remove(source);
        r.tags = diskfixture::TagsOfArchive(r.data);
        diskfixture::TDiskSpec spec;
        spec.name = QStringLiteral("bench");
        spec.blockSize = 4096;
        spec.fsBytes = uint64_t(r.data.size()) + (64ull << 20);
        spec.signature = 0x5eed0b00;
        spec.folder = QStringLiteral("rec");
        diskfixture::TDisk d = diskfixture::MakeDisk(spec, {r});
        QDir(d.tree).removeRecursively();
        warm(d.path);
        return d;
    }();
    qputenv("OSTROVID_DISK_IMAGES", disk.path.toLocal8Bit());
    return disk;
}

void BM_DiskPlay(benchmark::State& state)
{
    const diskfixture::TDisk& disk = benchDisk();
    if (!disk.error.isEmpty()) {
        state.SkipWithError(disk.error.toStdString().c_str());
        return;
    }
    const QString source = "disk:" + disk.PartitionName();
    runProcess(brickdump(), {"--list", source});
    timeRuns(state, "diskplay", brickdump(), playArgs(source));
}

void BM_DiskDebugfs(benchmark::State& state)
{
    const diskfixture::TDisk& disk = benchDisk();
    const QString debugfs = ext2fixture::Tool(QStringLiteral("debugfs"));
    if (!disk.error.isEmpty() || debugfs.isEmpty()) {
        state.SkipWithError("no disk image or no debugfs");
        return;
    }
    timeRuns(state, "debugfs", debugfs,
             {"-R", "dump /rec/videodata/30.vrc3 /dev/null", disk.DebugfsTarget()});
}

// The simulated recorder, a process of its own serving one archive on 127.0.0.2, and the sizes of
// its chunk answers with only channel 0 enabled (a file, one a line, for the plain client).
struct TNetServer
{
    QProcess process;
    QString port;
    QString sizesFile;
    QString error;
};

TNetServer* gNetServer = nullptr; // once started

TNetServer& netServer()
{
    static TNetServer* server = [] {
        auto* s = gNetServer = new TNetServer;
        const int64_t mb = qEnvironmentVariableIntValue("OSTROVID_BENCH_NET_MB");
        const QString archive = archiveOf((mb > 0 ? mb : 256) << 20, "net");
        cRecorderArchive served;
        if (!served.load({archive}, s->error))
            return s;
        std::bitset<256> enabled;
        enabled.set(0);
        s->sizesFile = workDir() + "/netsizes.txt";
        QFile sizes(s->sizesFile);
        sizes.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (uint32_t k = 0; k < served.files().front().chunks.size(); ++k)
            sizes.write(QByteArray::number(served.chunkAnswer({0, k}, enabled).size()) + "\n");
        sizes.close();
        s->process.start(QStringLiteral(OV_BENCH_BIN_DIR) + "/fake-recorder",
                         {"--port", "0", "--any-login", archive});
        if (!s->process.waitForReadyRead(60000)) {
            s->error = "the simulated recorder did not start";
            return s;
        }
        const QString line = QString::fromLatin1(s->process.readLine()).trimmed();
        s->port = line.section(QLatin1Char(':'), -1);
        if (!line.startsWith("listening on 127.0.0.2:"))
            s->error = "the simulated recorder said: " + line;
        return s;
    }();
    return *server;
}

void BM_NetPlainClient(benchmark::State& state)
{
    TNetServer& server = netServer();
    if (!server.error.isEmpty()) {
        state.SkipWithError(server.error.toStdString().c_str());
        return;
    }
    timeRuns(state, "netplain", QStringLiteral(OV_BENCH_PEER_DIR) + "/plainclient",
             {"127.0.0.2", server.port, "0", server.sizesFile});
}

void BM_NetPlay(benchmark::State& state)
{
    TNetServer& server = netServer();
    if (!server.error.isEmpty()) {
        state.SkipWithError(server.error.toStdString().c_str());
        return;
    }
    timeRuns(state, "netplay", brickdump(), playArgs("net:admin:x@127.0.0.2:" + server.port));
}

void BM_PeakMemory(benchmark::State& state)
{
    const int64_t mb = state.range(0);
    const QString path = mb >= 1024 ? largeArchive()
                                    : archiveOf(mb << 20, mb == 3 ? "small3" : "mid100");
    runProcess(brickdump(), {"--list", path});
    timeRuns(state, "peak" + std::to_string(mb), brickdump(), playArgs(path));
}

void BM_Soak(benchmark::State& state)
{
    const QString folder = workDir() + "/soak";
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        uint32_t t = kStart;
        for (int i = 0; i < 10; ++i) {
            const QString file = folder + QStringLiteral("/%1.vrc3").arg(i);
            t = writeSynthArchive(file, 1ll << 30, t) + 60;
            QFile f(file);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(QDateTime::fromSecsSinceEpoch(kStart + i), QFileDevice::FileModificationTime);
        }
        runProcess(brickdump(), playArgs(folder)); // indexing of every file: the soak is play alone
    }
    for (auto _ : state) {
        const TProcessRun run = runProcess(brickdump(), playArgs(folder), 1000);
        if (!run.ok || run.samplesKiB.size() < 4) {
            state.SkipWithError("soak play failed");
            return;
        }
        // Warm-up: the first tenth of the play (at least 3 s).
        const size_t warmup = std::max<size_t>(3, run.samplesKiB.size() / 10);
        const int64_t base = run.samplesKiB[warmup - 1];
        const int64_t peak = *std::max_element(run.samplesKiB.begin() + ptrdiff_t(warmup), run.samplesKiB.end());
        state.SetIterationTime(run.seconds);
        state.counters["growth_MiB"] = double(peak - base) / 1024;
        state.counters["peak_MiB"] = double(run.peakKiB) / 1024;
        std::printf("soak: 10 GiB in %.0f s, resident %.1f MiB after warm-up, %.1f MiB at most; growth "
                    "%.1f MiB (target: at most 10) %s\n",
                    run.seconds, base / 1024.0, peak / 1024.0, (peak - base) / 1024.0,
                    peak - base <= 10 * 1024 ? "met" : "NOT MET");
        std::fflush(stdout);
    }
    QDir(folder).removeRecursively();
}

void verdict(const char* what, double value, double target, bool atLeast, const char* unit)
{
    if (value <= 0)
        return;
    const bool met = atLeast ? value >= target : value <= target;
    std::printf("%-52s %8.3f%s (target: %s %.2f%s) %s\n", what, value, unit, atLeast ? "at least" : "at most",
                target, unit, met ? "met" : "NOT MET");
}

void summary()
{
    const double cat = median("cat");
    if (cat > 0 && median("play") > 0)
        verdict("play, rate beside cat", cat / median("play"), 0.33, true, "x");
    if (cat > 0 && median("index") > 0)
        verdict("first indexing, time beside cat", median("index") / cat, 2, false, "x");
    const double one = median("onefile");
    for (int n : {10, 100, 1000}) {
        const std::string k = std::to_string(n);
        if (one > 0 && median("folderplay" + k) > 0) {
            const std::string label = "first play of " + k + " files beside indexing each once";
            verdict(label.c_str(), median("folderplay" + k) / (n * one + median("onefilewarm")), 1.5, false, "x");
        }
        verdict(("warm listing of " + k + " files").c_str(), median("folderlist" + k), 1, false, " s");
        verdict(("first block of " + k + " files").c_str(), median("folderblock" + k), 1, false, " s");
    }
    verdict("start-up to the first block", median("startup"), 0.1, false, " s");
    if (median("netplay") > 0 && median("netplain") > 0)
        verdict("network play, rate beside a plain client", median("netplain") / median("netplay"), 0.5, true,
                "x");
    if (median("diskplay") > 0 && median("debugfs") > 0)
        verdict("recorder-disk play, rate beside debugfs dump", median("debugfs") / median("diskplay"), 2, true,
                "x");
    for (const char* k : {"peak3", "peak100", "peak1024"})
        if (gPeakKiB.count(k))
            std::printf("peak memory, play %-8s %6.1f MiB\n", k + 4, gPeakKiB[k] / 1024.0);
    if (gPeakKiB.count("peak100") && gPeakKiB.count("peak1024"))
        verdict("peak memory growth, 100 MB to 1 GiB played", (gPeakKiB["peak1024"] - gPeakKiB["peak100"]) / 1024.0,
                10, false, " MiB");
}

} // namespace

BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Play)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FirstIndexing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_OneFileIndexing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);
BENCHMARK(BM_FolderFirstPlay)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_FolderWarmListing)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FolderFirstBlock)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DiskDebugfs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_DiskPlay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_NetPlainClient)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_NetPlay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PeakMemory)->Arg(3)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Soak)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!runBenchmarks(argc, argv))
        return 1;
    summary();
    if (gNetServer && gNetServer->process.state() != QProcess::NotRunning) {
        gNetServer->process.terminate();
        gNetServer->process.waitForFinished(5000);
    }
    return 0;
}
