// The GPS exporter's reading and export path on a 1 GiB archive held in the page cache, beside
// "cat" of the same file in the same run (target: at most twice cat's time). The archive is a
// vrc3gen recording (a camera, sound, text and GPS) repeated until the file holds 1 GiB.
#include "apps/export/vrcgps/gpsexport.h"

#include "bench/support/catrun.h"
#include "bench/support/benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

// Builds one large archive on first request, then times two ways of reading it: a plain cat, and
// the GPS export chain run with four different output filters. Both benchmarks share the same file
// and temporary folder. The cat runs and the GPX runs add their seconds and run counts to
// file-level totals, which main turns into averages and a ratio after the benchmarks have
// finished.
constexpr qint64 kArchiveBytes = 1ll << 30;

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + "/ostrovid-bench-export-XXXXXX");
    return dir;
}

const QString& benchArchive()
{
    static QString path;
    // An empty path doubles as the mark for "not built yet", so a failed generator run leaves it
    // empty and the next call tries again.
    if (!path.isEmpty())
        return path;
    const QString piece = folder().path() + "/piece.vrc3";
    QProcess gen;
    gen.start(QStringLiteral(OV_BENCH_BIN_DIR) + "/vrc3gen",
              {"--video", "0:mjpeg:640x480:25", "--sound", "16:ima", "--text", "128:Speed %1 km/h", "--gps",
               "--duration", "60000", piece});
    if (!gen.waitForFinished(600000) || gen.exitCode() != 0) {
        std::fprintf(stderr, "vrc3gen failed: %s\n", gen.readAllStandardError().constData());
        return path;
    }
    QFile in(piece);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    path = folder().path() + "/big.vrc3";
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Whole copies are appended, so the file overshoots the target by less than one piece: a 300
    // MiB piece gives four copies, 1200 MiB. The rates are therefore computed from the real file
    // size. An empty piece ends the loop at once, as it could make no progress.
    for (qint64 written = 0; written < kArchiveBytes && !bytes.isEmpty();)
        written += out.write(bytes);
    out.close();
    out.open(QIODevice::ReadOnly);
    while (!out.read(1 << 20).isEmpty()) {
    }
    return path;
}

double catSeconds = 0, exportSeconds = 0;
int catRuns = 0, exportRuns = 0;

void BM_Cat(benchmark::State& state)
{
    const QString& path = benchArchive();
    if (!runCatBenchmark(state, path, catSeconds, catRuns))
        return;
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

// The exporter's chain for one form, as the program runs it after the save dialog.
void BM_Export(benchmark::State& state)
{
    const QString& path = benchArchive();
    // The order fixes the meaning of the benchmark argument: index 1 must stay GPX, because the
    // totals behind the printed ratio are taken from that argument.
    const QString filters[] = {gpsfilters::raw(), gpsfilters::gpx(), gpsfilters::plt(), gpsfilters::kml()};
    const QString filter = filters[state.range(0)];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            // The inner block destroys the chain and the input before the clock is read, so
            // whatever they still do on destruction counts as export time.
            QFile input(path);
            input.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            cGpsChain chain(filter, folder().path() + "/out" + filterExtension(filter));
            readInto(input, chain, [](int) { return true; });
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (state.range(0) == 1) {
            exportSeconds += s;
            ++exportRuns;
        }
        state.SetIterationTime(s);
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

// Manual time makes the reported figures come from SetIterationTime instead of the library's own
// clock.
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Export)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!runBenchmarks(argc, argv))
        return 1;
    // A run that leaves out either benchmark has a zero count, and the averages below would divide
    // by it.
    if (catRuns && exportRuns) {
        const double cat = catSeconds / catRuns, exported = exportSeconds / exportRuns;
        std::printf("GPX export of 1 GiB: %.0f ms, cat: %.0f ms, ratio %.2f (target at most 2) %s\n",
                    exported * 1000, cat * 1000, exported / cat, exported / cat <= 2 ? "met" : "NOT MET");
    }
    return 0;
}
