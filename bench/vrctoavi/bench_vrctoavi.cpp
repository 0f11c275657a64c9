// vrctoavi on a four-camera archive (MJPEG 704 x 576 at 25 pictures a second, with sound and
// subtitles) beside ffmpeg doing the same decoding, mosaic and MJPEG encoding of the cameras'
// streams (target: at most 1.5 times ffmpeg's time); and a 3 GiB full-frame AVI, which crosses
// into OpenDML segments, read back whole by ffmpeg.
#include "apps/export/vrctoavi/aviconversion.h"
#include "platform/avifile/avifile.h"
#include "platform/avifile/avivideoencoder.h"
#include "bench/support/benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kArchiveMs = 12000;
constexpr int kQuality = 75; // the compressor dialog's default

// The directory is made on first use and removed with its contents at normal exit. The archive,
// the elementary streams and the output files all live in it.
QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + "/ostrovid-bench-vrctoavi-XXXXXX");
    return dir;
}

// True only when the program ended by itself within an hour with exit code 0. Its standard output
// is dropped, and its errors appear among the benchmark's own.
bool runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(3600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The archive, and the cameras' elementary streams beside it for the peer.
const QString& benchArchive()
{
    // Set only after the generator succeeded, so both conversion benchmarks share one archive, and
    // after a failure the next caller tries again. Callers take an empty path as failure.
    static QString path;
    if (!path.isEmpty())
        return path;
    const QString archive = folder().path() + "/four.vrc3";
    QStringList args;
    for (int c = 0; c < 4; ++c)
        args << "--video" << QStringLiteral("%1:mjpeg:704x576:25").arg(c);
    args << "--sound" << "16:ima:8000" << "--text" << "128:Speed %1 km/h" << "--duration"
         << QString::number(kArchiveMs) << "--dump-es" << folder().path() << archive;
    if (runTool(QStringLiteral(OV_BENCH_BIN_DIR) + "/vrc3gen", args))
        path = archive;
    return path;
}

// A failed run gives -1, which no real duration can equal.
double timed(const std::function<bool()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    if (!run())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sums and counts over all iterations, kept outside the benchmarks so that main can compare the
// means once both have finished.
double ourSeconds = 0, peerSeconds = 0;
int ourRuns = 0, peerRuns = 0;

void BM_VrcToAvi(benchmark::State& state)
{
    const QString& archive = benchArchive();
    if (archive.isEmpty()) {
        state.SkipWithError("vrc3gen failed");
        return;
    }
    vrcexport::TAviRun run;
    run.cameras = {0, 1, 2, 3};
    run.sound = 0;
    for (auto _ : state) {
        // The conversion is built and destroyed inside the timed function, so its setup and
        // teardown count, just as starting the process counts for ffmpeg.
        const double s = timed([&] {
            vrcexport::cAviConversion conversion(run);
            // The callback answers with fixed options: MJPEG at kQuality, the value from which the
            // peer's quantiser is also worked out.
            conversion.saver().setChooser([](avifile::TAviCompressOptions& o) {
                o.codec = avifile::eAviCodec::Mjpeg;
                o.quality = kQuality;
                return true;
            });
            conversion.create(folder().path() + "/ours.avi");
            return conversion.read(archive);
        });
        ourSeconds += s;
        ++ourRuns;
        state.SetIterationTime(s);
    }
    // 12000 ms at 40 ms a picture make 300 items per iteration: moments of the recording, not the
    // four cameras' pictures added up. The peer counts the same way, so the two rates compare
    // directly.
    state.SetItemsProcessed(state.iterations() * kArchiveMs / 40);
}

// ffmpeg: the four MJPEG streams decoded, laid out as the same mosaic and encoded as MJPEG at the
// quantiser our quality setting gives.
void BM_FfmpegPeer(benchmark::State& state)
{
    // The call is needed even though the archive itself is not read here: it also produces the
    // elementary streams that serve as ffmpeg's inputs.
    if (benchArchive().isEmpty()) {
        state.SkipWithError("vrc3gen failed");
        return;
    }
    // -nostdin keeps ffmpeg from waiting on the terminal, and -y lets each iteration overwrite the
    // previous peer.avi.
    QStringList args{"-nostdin", "-v", "error", "-y"};
    for (int c = 0; c < 4; ++c)
        args << "-f" << "mjpeg" << "-framerate" << "25" << "-i" << folder().path() + QStringLiteral("/%1.es").arg(c);
    // The four 704 x 576 pictures form a 2 x 2 grid of 1408 x 1152. For quality 75 the quantiser
    // is 2 + 25 * 29 / 100 = 9, the division rounding 7.25 down to 7.
    args << "-filter_complex"
         << "[0]scale=704:576[a];[1]scale=704:576[b];[2]scale=704:576[c];[3]scale=704:576[d];"
            "[a][b][c][d]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0,format=yuvj420p"
         << "-c:v" << "mjpeg" << "-q:v" << QString::number(2 + (100 - kQuality) * 29 / 100) << "-f" << "avi"
         << folder().path() + "/peer.avi";
    for (auto _ : state) {
        const double s = timed([&] { return runTool("ffmpeg", args); });
        // Checked before the totals are touched, so a failed run cannot distort the peer's mean.
        if (s < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        peerSeconds += s;
        ++peerRuns;
        state.SetIterationTime(s);
    }
    state.SetItemsProcessed(state.iterations() * kArchiveMs / 40);
}

// 3 GiB of 1408 x 1152 full frames through the writer with its 1 GiB RIFF limit, then ffmpeg
// decodes the whole file; the counters say how many pictures went in and came out.
void BM_OpenDml3GiB(benchmark::State& state)
{
    // Counted in uncompressed 32-bit pictures: 1408 * 1152 * 4 = 6488064 bytes each, so the loop
    // below stops after 497 of them.
    constexpr qint64 kTarget = qint64(3) << 30;
    const QString out = folder().path() + "/big.avi";
    QImage picture(1408, 1152, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The temporary painter ends with this statement, before the picture is used again. The upper
    // half becomes red and the lower half stays blue.
    QPainter(&picture).fillRect(0, 0, 1408, 576, Qt::red);
    qint64 written = 0;
    int read = 0, segments = 0;
    for (auto _ : state) {
        avifile::cAviFile file;
        avifile::cAviVideoEncoder encoder;
        if (!file.open(out) || !encoder.open({}, picture.width(), picture.height())) {
            state.SkipWithError("cannot create the file");
            return;
        }
        avifile::TAviStreamHeader h;
        const int video = file.addStream(h);
        file.setFormat(video, encoder.format());
        QByteArray packet;
        bool key = false;
        for (written = 0; written * qint64(picture.sizeInBytes()) < kTarget; ++written) {
            encoder.send(picture);
            encoder.receive(packet, key);
            // Every fiftieth picture is placed one position past the stream's length, which leaves
            // a hole before it, so the file also exercises skipped positions.
            file.write(video, file.length(video) + (written % 50 == 49 ? 1 : 0), packet, key);
        }
        segments = file.segments();
        // The file has to be closed before ffprobe opens it, and the segment count is taken while
        // it is still open.
        file.close();
        QProcess probe;
        // -count_frames makes ffprobe decode the stream to count its frames, and the output
        // options leave the bare number. If ffprobe fails without printing one, toInt() gives 0
        // and the counter shows it.
        probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                "stream=nb_read_frames", "-of", "csv=p=0", out});
        probe.waitForFinished(3600000);
        read = probe.readAllStandardOutput().trimmed().toInt();
    }
    state.counters["pictures_written"] = double(written);
    state.counters["pictures_read"] = read;
    state.counters["segments"] = segments;
    // The size must be read before the file is removed below.
    state.counters["GiB"] = double(QFile(out).size()) / (1 << 30);
    QFile::remove(out);
}

// With manual time the reported figures come from SetIterationTime, so making the archive before
// the loop is not counted.
BENCHMARK(BM_VrcToAvi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_FfmpegPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_OpenDml3GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which chooses its platform plugin while it is being constructed.
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    if (!runBenchmarks(argc, argv))
        return 1;
    // A benchmark filter may leave one side out, and then there is no ratio to print. Comparing
    // means keeps the ratio right even if the run counts differ.
    if (ourRuns && peerRuns) {
        const double ours = ourSeconds / ourRuns, peer = peerSeconds / peerRuns;
        std::printf("vrctoavi on 4 cameras: %.0f ms, ffmpeg: %.0f ms, ratio %.2f (target at most 1.5)\n",
                    ours * 1000, peer * 1000, ours / peer);
    }
    return 0;
}
