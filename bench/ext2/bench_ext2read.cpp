// Reading a 200 MB file from an ext3 image held in the page cache, beside debugfs's "dump" of the
// same file in the same run. The reader should reach at least twice debugfs's rate; the ratio is
// printed at the end.
#include "bricks/readers/ext2/ext3folderfile.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Puts one pseudo-random file into a freshly made ext3 image and measures how fast it comes back,
// first through the project's own reader and then through a debugfs process. Images are cached by
// block size, so both benchmarks read identical data. Each benchmark stores its rate in a map
// under the block size, and main pairs the two maps to print the ratios.
constexpr qint64 kFileBytes = 200ll << 20;
constexpr qint64 kPartitionStart = 1 << 20;

class CPlainVolume : public CExt3Volume
{
protected:
    // Accepts the opened volume without adding any work, so the benchmark needs nothing beyond
    // what the base class does.
    bool OnOpened() override { return true; }
};

// Looks in PATH first, then in the system folders that an ordinary user's PATH often leaves out.
// The result is empty when the program is in neither place.
QString tool(const QString& name)
{
    QString p = QStandardPaths::findExecutable(name);
    return p.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : p;
}

// True needs all three: the process ended within ten minutes, it did not crash, and it returned
// zero. The exit code means nothing after a crash, hence the separate status test. An empty
// program name fails to start and gives false.
bool runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct TBenchImage
{
    QString path;
    // Empty when the image was made; otherwise the benchmarks skip themselves instead of reading
    // it.
    QString error;
};

// One image per block size, made on first use and removed at exit.
const TBenchImage& benchImage(int blockSize)
{
    static QTemporaryDir dir(QDir::tempPath() + "/ostrovid-bench-ext2-XXXXXX");
    static std::map<int, TBenchImage> images;
    auto it = images.find(blockSize);
    // A failed image stays in the map with its error, so the second benchmark for that block size
    // doesn't repeat the attempt. References into a std::map survive later insertions, so a caller
    // may keep the result while other sizes are added.
    if (it != images.end())
        return it->second;
    TBenchImage& image = images[blockSize];
    const QString tree = dir.path() + QStringLiteral("/tree%1").arg(blockSize);
    QDir().mkpath(tree);
    {
        // The scope closes the file, which flushes it, before mke2fs copies the tree.
        QFile big(tree + "/big.vrc3");
        big.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        // The generator is a xorshift, whose state must not be zero or it would produce zeros for
        // good. The fixed seed repeats the same content on each run, and the varied bytes leave no
        // long zero runs that could be stored as holes.
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (qint64 done = 0; done < kFileBytes; done += chunk.size()) {
            for (qsizetype i = 0; i < chunk.size(); i += 8) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                memcpy(chunk.data() + i, &x, 8);
            }
            big.write(chunk);
        }
    }
    image.path = dir.path() + QStringLiteral("/disk%1.img").arg(blockSize);
    // The extra 48 MiB leaves room for the file system's own structures. The total of 248 MiB
    // becomes 63488 blocks of 4096 bytes or 253952 blocks of 1024 bytes in the mke2fs call.
    const qint64 fsBytes = kFileBytes + (48ll << 20);
    QFile img(image.path);
    img.open(QIODevice::WriteOnly);
    img.resize(kPartitionStart + fsBytes);
    img.close();
    // The image is a regular file, not a device, so -F is needed. The offset leaves the first 1
    // MiB free like the space before a partition, and it must equal the start given to the volume
    // and to debugfs.
    if (!runTool(tool("mke2fs"), {"-q", "-F", "-t", "ext3", "-b", QString::number(blockSize), "-E",
                                  QStringLiteral("offset=%1").arg(kPartitionStart), "-d", tree, image.path,
                                  QString::number(fsBytes / blockSize)}))
        image.error = "mke2fs failed";
    QDir(tree).removeRecursively();
    // Into the page cache.
    img.open(QIODevice::ReadOnly);
    while (!img.read(1 << 20).isEmpty()) {
    }
    return image;
}

// Bytes per second by block size. The library may call a benchmark several times while it looks
// for an iteration count; each completed call overwrites the entry, so the last one stands.
std::map<int, double> readerRate, debugfsRate;

// Searches the regular files of the root folder and returns 0, which is no valid inode number,
// when the name is absent.
uint32_t lookup(CExt3Volume& volume, const char* name)
{
    CExt3FolderFile root(&volume, kRootInode);
    QList<TExt3FolderEntry> files;
    root.Rewind();
    root.ListEntries(kExt2FileTypeRegular, files);
    for (const auto& e : files) {
        if (e.name == QLatin1String(name))
            return e.inode;
    }
    return 0;
}

void BM_Ext2Read(benchmark::State& state)
{
    const int blockSize = int(state.range(0));
    const TBenchImage& image = benchImage(blockSize);
    if (!image.error.isEmpty()) {
        state.SkipWithError(image.error.toStdString().c_str());
        return;
    }
    TPartitionInfo info;
    info.start = kPartitionStart;
    info.devicePath = image.path.toStdString();
    CPlainVolume volume;
    if (!volume.Open(info)) {
        state.SkipWithError(volume.ErrorText().toStdString().c_str());
        return;
    }
    CExt3File file(&volume, lookup(volume, "big.vrc3"));
    std::vector<uint8_t> buffer(1 << 20);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        file.Rewind();
        // The file size is a whole number of buffers, 200 reads of 1 MiB, so no read has to stop
        // short at the end of the file.
        for (qint64 done = 0; done < kFileBytes; done += qint64(buffer.size())) {
            if (!file.Read(buffer)) {
                state.SkipWithError("read failed");
                return;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    readerRate[blockSize] = double(kFileBytes) * double(state.iterations()) / seconds;
}

void BM_DebugfsDump(benchmark::State& state)
{
    const int blockSize = int(state.range(0));
    const TBenchImage& image = benchImage(blockSize);
    const QString debugfs = tool("debugfs");
    if (!image.error.isEmpty() || debugfs.isEmpty()) {
        state.SkipWithError("no image or no debugfs");
        return;
    }
    // The offset suffix tells debugfs where the file system begins inside the image. Dumping to
    // /dev/null keeps the cost of writing a copy out of the figure.
    const QStringList args{"-R", "dump /big.vrc3 /dev/null",
                           QStringLiteral("%1?offset=%2").arg(image.path).arg(kPartitionStart)};
    double seconds = 0;
    for (auto _ : state) {
        // The timing includes starting the debugfs process and opening the image, while the
        // reader's timing begins with its volume already open.
        const auto start = std::chrono::steady_clock::now();
        if (!runTool(debugfs, args)) {
            state.SkipWithError("debugfs failed");
            return;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += s;
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    debugfsRate[blockSize] = double(kFileBytes) * double(state.iterations()) / seconds;
}

BENCHMARK(BM_Ext2Read)->Arg(4096)->Arg(1024)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_DebugfsDump)->Arg(4096)->Arg(1024)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [blockSize, rate] : readerRate) {
        auto theirs = debugfsRate.find(blockSize);
        // A block size measured on one side alone has no ratio. The test on the rate also keeps
        // zero out of the division.
        if (theirs == debugfsRate.end() || theirs->second <= 0)
            continue;
        std::printf(
            "%d-byte blocks: reader %.0f MB/s, debugfs dump %.0f MB/s, ratio %.1f (target at least 2) %s\n",
            blockSize, rate / 1e6, theirs->second / 1e6, rate / theirs->second,
            rate / theirs->second >= 2 ? "met" : "NOT MET");
    }
    return 0;
}
