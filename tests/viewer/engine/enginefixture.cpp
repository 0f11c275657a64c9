/*
 * Builds recordings with ffmpeg and vrc3gen, opens engine sources on them, and collects what the
 * sources deliver so a test can wait for it. The recordings live in one folder and are reused by
 * path, so the first request for a kind pays for making it. A test usually takes a path from
 * `archive`, hands it with a sink to `openSource`, then waits on the sink. The sink's callbacks
 * append under one mutex and signal one condition variable, on which the waits re-check what has
 * been gathered.
 */
#include "tests/viewer/engine/enginefixture.h"

#include "tests/support/testenv.h"

#include "bricks/messages/catalogue/blocks.h"
#include "devicelogin/modaluiitem.h"
#include "devicelogin/passwordhash.h"
#include "platform/gantry/brickloader.h"
#include "tools/fake-recorder/recorderhost.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <map>

namespace enginetest {

namespace {

QString folder()
{
    static const QString f = [] {
        const QString d = ovtest::tempDir() + QStringLiteral("/engine");
        QDir().mkpath(d);
        return d;
    }();
    return f;
}

bool run(const QString& program, const QStringList& args)
{
    // A failed tool is recorded as a non-fatal test failure and still returned, so callers can
    // stop and pass on an empty path.
    const auto r = ovtest::run(program, args);
    EXPECT_EQ(r.exitCode, 0) << program.toStdString() << ": " << r.err.toStdString();
    return r.exitCode == 0;
}

// An H.264 elementary stream of the archive's frames with a key frame every 2 s and no B frames
// (the recorders send none), so key frames fall in the middle of chunks.
QString h264Stream()
{
    const QString es = folder() + QStringLiteral("/gop2s.h264");
    if (QFile::exists(es))
        return es;
    // Key frames come from `-g 20` at 10 frames a second, one every 20 frames.
    const QStringList args = {QStringLiteral("-v"),        QStringLiteral("error"),
                              QStringLiteral("-f"),        QStringLiteral("lavfi"),
                              QStringLiteral("-i"),        QStringLiteral("testsrc2=size=320x240:rate=10"),
                              QStringLiteral("-frames:v"), QString::number(kFrames),
                              QStringLiteral("-c:v"),      QStringLiteral("libx264"),
                              QStringLiteral("-g"),        QStringLiteral("20"),
                              QStringLiteral("-bf"),       QStringLiteral("0"),
                              QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p"),
                              QStringLiteral("-f"),        QStringLiteral("h264"),
                              QStringLiteral("-y"),        es};
    return run(QStringLiteral("ffmpeg"), args) ? es : QString();
}

} // namespace

QString h264StreamPath()
{
    return h264Stream();
}

bool haveFfmpeg()
{
    return ovtest::haveTool(QStringLiteral("ffmpeg"));
}

// The kind names the file, so "mjpeg" becomes "engine/mjpeg.vrc3" in the temporary folder. The
// lock is held while the tools run, so a second caller waits and then finds the file made.
QString archive(const QString& kind)
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    const QString path = folder() + (kind == QLatin1String("folder") ? QStringLiteral("/folder")
                                                                     : QStringLiteral("/%1.vrc3").arg(kind));
    if (QFile::exists(path))
        return path;
    if (kind == QLatin1String("folder")) {
        // Two recordings one after the other, each a file of its own.
        const QString dir = folder() + QStringLiteral("/folder");
        QDir().mkpath(dir);
        const QString es = h264Stream();
        if (es.isEmpty())
            return {};
        for (int i = 0; i < 2; ++i) {
            // `--start` takes seconds while `--duration` takes milliseconds. With 120 frames of
            // 100 ms the parts start at 1700000000 and 1700000012, the second right where the
            // first ends.
            const uint64_t startS = kStartMs / 1000 + uint64_t(i) * kFrames * kFrameMs / 1000;
            const QStringList args = {QStringLiteral("--duration"),
                                      QString::number(kFrames * kFrameMs),
                                      QStringLiteral("--start"),
                                      QString::number(startS),
                                      QStringLiteral("--video-es"),
                                      QStringLiteral("0:h264:%1:10").arg(es),
                                      dir + QStringLiteral("/part%1.vrc3").arg(i)};
            if (!run(QStringLiteral("vrc3gen"), args))
                return {};
        }
        return dir;
    }
    // No `--start` is passed here, so `expectedAt` fits these files only while vrc3gen's default
    // start equals `kStartMs`.
    QStringList args = {QStringLiteral("--duration"), QString::number(kFrames * kFrameMs)};
    if (kind == QLatin1String("h264") || kind == QLatin1String("av")) {
        const QString es = h264Stream();
        if (es.isEmpty())
            return {};
        args << QStringLiteral("--video-es") << QStringLiteral("0:h264:%1:10").arg(es);
        // The "%1" in the text argument is not filled in here; it reaches vrc3gen as written.
        if (kind == QLatin1String("av"))
            args << QStringLiteral("--sound") << QStringLiteral("16:ima") << QStringLiteral("--text")
                 << QStringLiteral("128:line %1");
    } else {
        // Any other kind goes to vrc3gen as the codec name, for example "0:mpeg4:320x240:10".
        args << QStringLiteral("--video") << QStringLiteral("0:%1:320x240:10").arg(kind);
    }
    args << path;
    return run(QStringLiteral("vrc3gen"), args) ? path : QString();
}

uint64_t expectedAt(uint64_t t)
{
    // Returning early also keeps the unsigned subtraction below from wrapping.
    if (t < kStartMs)
        return kStartMs;
    // Division rounds down to a frame: 250 ms after the start gives frame 2, at 200 ms. Anything
    // past the end is held at frame 119, 11900 ms after the start.
    const uint64_t i = std::min<uint64_t>((t - kStartMs) / kFrameMs, kFrames - 1);
    return kStartMs + i * kFrameMs;
}

void openChannels(cEngineSource& source, const std::vector<uint32_t>& channels)
{
    // A plug-in folder given through the environment wins over the build's own.
    if (qEnvironmentVariableIsEmpty("OSTROVID_BRICK_DIR"))
        CBrickLoader::SetPluginFolder(ovtest::brickDir());
    QString error;
    EXPECT_TRUE(source.Open(error)) << error.toStdString();
    for (uint32_t ch : channels)
        EXPECT_TRUE(source.AddChannel(ch, error)) << error.toStdString();
}

// The source receives the sink's address, not a copy, so declare the sink first and let it outlive
// the source.
std::unique_ptr<cEngineSource> openSource(const QString& path, cTestSink& sink,
                                          std::vector<uint32_t> channels)
{
    TEngineSourceKey key;
    key.source = QStringLiteral("file");
    key.url = path;
    auto source = std::make_unique<cEngineSource>(key, &sink);
    openChannels(*source, channels);
    return source;
}

// ---- the sink

void cTestSink::OnPicture(uint32_t channel, uint64_t timeMs, const QImage& picture, bool target)
{
    std::lock_guard lock(mMutex);
    mPictures.push_back({channel, timeMs, target, picture});
    mChanged.notify_all();
}

void cTestSink::OnNotification(uint32_t, const cMemBlock& block)
{
    if (notifySubKind(block) != mk::kNotifyMessage)
        return;
    const auto* m = payloadOf<TNotifyMessage>(block);
    if (!m)
        return;
    std::lock_guard lock(mMutex);
    mMessages.push_back(m->code);
    mChanged.notify_all();
}

// Codes are never removed, so a message that arrived before the call satisfies it at once.
bool cTestSink::WaitMessage(uint32_t code)
{
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::milliseconds(ovtest::kPatienceMs), [&] {
        return std::find(mMessages.begin(), mMessages.end(), code) != mMessages.end();
    });
}

void cTestSink::OnData(uint32_t channel, const cMemBlock& block)
{
    std::lock_guard lock(mMutex);
    // Only the channel and block type are kept, which is all `DataCount` needs.
    mData.emplace_back(channel, block.GetType());
    mChanged.notify_all();
}

void cTestSink::OnUIRequest(CModalUIItem* item)
{
    // The sink owns the item it is handed and deletes it without answering.
    delete item;
}

// The condition runs with `mMutex` held, so it must look only at the vector it is given; calling
// `Pictures` or `Count` from it would deadlock.
bool cTestSink::WaitFor(const std::function<bool(const std::vector<TPicture>&)>& done)
{
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::milliseconds(ovtest::kPatienceMs),
                             [&] { return done(mPictures); });
}

// `after` counts all pictures, not just targets: take `Count()` before a seek and pass it here, so
// earlier targets are skipped. On a timeout `found` is left unchanged.
bool cTestSink::WaitTarget(size_t after, TPicture& found)
{
    const bool ok = WaitFor([&](const std::vector<TPicture>& all) {
        for (size_t i = after; i < all.size(); ++i)
            if (all[i].target) {
                found = all[i];
                return true;
            }
        return false;
    });
    return ok;
}

std::vector<TPicture> cTestSink::Pictures()
{
    std::lock_guard lock(mMutex);
    return mPictures;
}

size_t cTestSink::Count()
{
    std::lock_guard lock(mMutex);
    return mPictures.size();
}

int cTestSink::DataCount(uint32_t channel, uint32_t kind)
{
    std::lock_guard lock(mMutex);
    int n = 0;
    for (const auto& [ch, k] : mData)
        n += ch == channel && k == kind ? 1 : 0;
    return n;
}

bool startRecorder(cFakeRecorderHost& recorder, const QString& path, TEngineSourceKey& key, QString& error)
{
    cFakeRecorder::TConfig config;
    config.port = 0;
    config.archives = {path};
    // The same hash goes into the recorder's digest and the key's password, so the two must change
    // together.
    config.digest = HashPassword(QStringLiteral("secret"));
    if (!recorder.start(config, &error))
        return false;
    // Resetting the key drops fields left from earlier use. The endpoint is read only once the
    // recorder has started, and a failed start leaves the key as it was.
    key = TEngineSourceKey{};
    key.source = QStringLiteral("vrc3.archive");
    key.url = recorder.endpoint();
    key.login = QStringLiteral("admin");
    key.password = HashPassword(QStringLiteral("secret"));
    return true;
}

} // namespace enginetest
