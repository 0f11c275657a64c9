// Live cameras through the engine controller against the simulated recorder on loopback: the
// time from the recorder accepting the login (its first live chunk goes out at once) to the first
// picture of that chunk sent by the engine channel (target: at most 200 ms). Each sample is a
// fresh connection (the process's first, which loads the plug-ins, is reported apart); the recorder's state is polled every millisecond, so a sample can read up to
// about a millisecond short.
#include <QByteArray>

#include "bench/support/benchmain.h"
#include "devicelogin/passwordhash.h"
#include "platform/gantry/brickloader.h"
#include "platform/intake/channel.h"
#include "tools/fake-recorder/recorderhost.h"
#include "viewer/engine/v2controller.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSamples = 10;
constexpr double kTargetMs = 200;
std::vector<double> gLatencies;
double gColdMs = -1;

QString makeArchive(const QString& folder)
{
    const QString path = folder + QStringLiteral("/live.vrc3");
    QProcess gen;
    gen.start(QStringLiteral(OV_BENCH_BIN_DIR "/vrc3gen"),
              {QStringLiteral("--video"), QStringLiteral("0:h264:704x576:25"), QStringLiteral("--duration"),
               QStringLiteral("6000"), path});
    if (!gen.waitForFinished(120000) || gen.exitCode() != 0)
        return {};
    return path;
}

void runLoop(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    loop.exec();
}

// One sample: ms from the login accepted to the first picture, or -1.
double sample(const QString& archive)
{
    cFakeRecorderHost recorder;
    cFakeRecorder::TConfig config;
    config.port = 0;
    config.archives = {archive};
    config.digest = HashPassword(QStringLiteral("secret"));
    config.faults.livePaceMs = 3000;
    if (!recorder.start(config))
        return -1;
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("Channel"));
    element.setAttribute(QStringLiteral("type"), QStringLiteral("video"));
    element.setAttribute(QStringLiteral("source"), QStringLiteral("vrc3.online"));
    element.setAttribute(QStringLiteral("url"), QStringLiteral("//") + recorder.endpoint());
    element.setAttribute(QStringLiteral("login"), QStringLiteral("admin"));
    element.setAttribute(QStringLiteral("password"), HashPassword(QStringLiteral("secret")));
    element.setAttribute(QStringLiteral("videochannel"), QStringLiteral("0"));
    QElapsedTimer clock;
    clock.start();
    qint64 loggedIn = -1;
    qint64 shown = -1;
    double result = -1;
    {
        cV2Controller controller;
        Channel* channel = controller.createChannel(element);
        if (channel) {
            QObject::connect(channel, &Channel::sigData, channel, [&](const QVariant&) {
                if (shown < 0)
                    shown = clock.elapsed();
            });
            runLoop(
                [&] {
                    if (loggedIn < 0 && recorder.stats().accepted > 0)
                        loggedIn = clock.elapsed();
                    return shown >= 0;
                },
                30000);
            if (loggedIn >= 0 && shown >= 0)
                result = double(shown - loggedIn);
        }
        controller.shutdown();
    }
    recorder.stop();
    return result;
}

void BM_LiveFirstPicture(benchmark::State& state)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ostrovid-bench-live-XXXXXX"));
    const QString archive = makeArchive(dir.path());
    if (archive.isEmpty()) {
        state.SkipWithError("vrc3gen could not make the archive");
        return;
    }
    // The process's first play loads the plug-ins and the decoder: reported apart.
    gColdMs = sample(archive);
    for (auto _ : state) {
        gLatencies.clear();
        double total = 0;
        for (int i = 0; i < kSamples; ++i) {
            const double ms = sample(archive);
            if (ms < 0) {
                state.SkipWithError("no live picture");
                return;
            }
            gLatencies.push_back(ms);
            total += ms;
        }
        state.SetIterationTime(total / 1000.0 / kSamples); // the mean sample
    }
}

BENCHMARK(BM_LiveFirstPicture)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void summary()
{
    if (gLatencies.empty())
        return;
    std::vector<double> v = gLatencies;
    std::sort(v.begin(), v.end());
    const double worst = v.back();
    std::printf("%-58s %8.1f ms (target %.0f ms: %s)\n", "live: login accepted to first picture, worst", worst,
                kTargetMs, worst <= kTargetMs ? "met" : "MISSED");
    std::printf("%-58s %8.1f ms\n", "live: login accepted to first picture, median", v[v.size() / 2]);
    std::printf("%-58s %8.1f ms\n", "live: the same, first play of the process (plug-ins load)", gColdMs);
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenUnlessSet();
    QGuiApplication app(argc, argv);
    CBrickLoader::SetPluginFolder(QStringLiteral(OV_BENCH_BRICK_DIR));
    if (!runBenchmarks(argc, argv))
        return 1;
    summary();
    return 0;
}
