// A source's chain on generated archives: seeks land on the last picture at or before the
// position (also when its key frame lies in the chunk before), the clock is followed in order and
// without gaps but never far ahead, steps and backward play, sound and text reach the sink, and
// the chain goes away whole.
#include "tests/viewer/engine/enginefixture.h"

#include "tests/support/testenv.h"

#include "bricks/messages/catalogue/kinds.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <map>

using namespace enginetest;

namespace {

class EngineSource : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (!haveFfmpeg())
            GTEST_SKIP() << "ffmpeg is needed to make the test archives";
        path = archive(QString::fromLatin1(GetParam()));
        ASSERT_FALSE(path.isEmpty());
    }

    // Seeks and waits for the target picture.
    TPicture SeekTo(cEngineSource& source, cTestSink& sink, uint64_t t, bool forward = true)
    {
        const size_t before = sink.Count();
        source.Seek(t, forward);
        TPicture p;
        EXPECT_TRUE(sink.WaitTarget(before, p)) << "no target picture for " << t;
        return p;
    }

    QString path;
};

// Positions on a frame, between frames, before the archive, just after a chunk border whose key
// frame lies in the chunk before (H.264 key frames every 2 s, chunks of 3 s), at the last frame
// and beyond the end.
TEST_P(EngineSource, SeekDeliversTheLastPictureAtOrBeforeThePosition)
{
    cTestSink sink;
    auto source = openSource(path, sink);
    const uint64_t positions[] = {kStartMs + 2000,  kStartMs + 2050,  kStartMs - 5000,
                                  kStartMs + 3050,  kStartMs + 6000,  kStartMs + 5999,
                                  kStartMs + 11900, kStartMs + 60000, kStartMs + 450};
    for (uint64_t t : positions) {
        const TPicture p = SeekTo(*source, sink, t);
        EXPECT_EQ(p.time, expectedAt(t)) << "seek to +" << int64_t(t - kStartMs);
        EXPECT_EQ(p.channel, 0u);
        ASSERT_FALSE(p.image.isNull());
        EXPECT_EQ(p.image.size(), QSize(320, 240));
        EXPECT_EQ(p.image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(p.image.text(QStringLiteral("ms")), QString::number(p.time));
    }
    uint64_t start = 0, end = 0;
    ASSERT_TRUE(source->Range(start, end));
    EXPECT_EQ(start, kStartMs);
}

// The clock moves on only once the picture for it has come, so the run does not depend on speed;
// every picture comes once, in order, and never much ahead of the clock.
TEST_P(EngineSource, FollowDeliversEveryPictureInOrderCloseToTheClock)
{
    cTestSink sink;
    auto source = openSource(path, sink);
    const TPicture first = SeekTo(*source, sink, kStartMs);
    ASSERT_EQ(first.time, kStartMs);
    const uint64_t last = kStartMs + (kFrames - 1) * kFrameMs;
    for (uint64_t clock = kStartMs; clock <= last; clock += kFrameMs) {
        source->Follow(clock, 1.0);
        ASSERT_TRUE(sink.WaitFor([&](const std::vector<TPicture>& all) { return all.back().time >= clock; }))
            << "no picture for +" << (clock - kStartMs);
        for (const TPicture& p : sink.Pictures())
            ASSERT_LE(p.time, clock + 1000) << "decoded far ahead of the clock";
    }
    const std::vector<TPicture> all = sink.Pictures();
    ASSERT_EQ(all.size(), size_t(kFrames));
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].time, kStartMs + i * kFrameMs) << "picture " << i;
}

// A clock far ahead of the chain: coded frames are skipped up to key frames, never decoded from
// the middle of a group, and the chain catches up.
TEST_P(EngineSource, BehindTheClockSkipsToTheLastKeyFrame)
{
    cTestSink sink;
    auto source = openSource(path, sink);
    SeekTo(*source, sink, kStartMs);
    const uint64_t clock = kStartMs + 7000;
    source->Follow(clock, 1.0);
    ASSERT_TRUE(sink.WaitFor([&](const std::vector<TPicture>& all) { return all.back().time >= clock; }));
    const std::vector<TPicture> all = sink.Pictures();
    for (size_t i = 1; i < all.size(); ++i) {
        EXPECT_GT(all[i].time, kStartMs + 1900) << "decoded what the clock had left behind";
        EXPECT_GT(all[i].time, all[i - 1].time);
    }
}

// Paused, nothing beyond the target is decoded.
TEST_P(EngineSource, PausedClockGetsNothingBeyondTheTarget)
{
    cTestSink sink;
    auto source = openSource(path, sink);
    SeekTo(*source, sink, kStartMs + 4550);
    for (int i = 0; i < 20; ++i)
        source->Follow(kStartMs + 4550, 0.0);
    // A second seek's target comes after anything the pause could have let through.
    SeekTo(*source, sink, kStartMs + 200);
    const std::vector<TPicture> all = sink.Pictures();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].time, kStartMs + 4500);
}

// Steps go from the last target, across chunk borders both ways (the picture at +3000 has its key
// frame in the chunk before), and stop at the first picture.
TEST_P(EngineSource, StepsGoOnePictureFromTheLastTarget)
{
    cTestSink sink;
    auto source = openSource(path, sink);
    ASSERT_EQ(SeekTo(*source, sink, kStartMs + 2950).time, kStartMs + 2900);
    const struct
    {
        bool forward;
        uint64_t expected;
    } steps[] = {{true, 3000}, {true, 3100}, {false, 3000}, {false, 2900}, {false, 2800}};
    for (const auto& s : steps) {
        const size_t before = sink.Count();
        source->Step(s.forward);
        TPicture p;
        ASSERT_TRUE(sink.WaitTarget(before, p));
        EXPECT_EQ(p.time, kStartMs + s.expected) << (s.forward ? "forward" : "back");
    }
    ASSERT_EQ(SeekTo(*source, sink, kStartMs).time, kStartMs);
    const size_t before = sink.Count();
    source->Step(false);
    TPicture p;
    ASSERT_TRUE(sink.WaitTarget(before, p));
    EXPECT_EQ(p.time, kStartMs);
}

// A seek made while another is still on its way wins: the first one's picture never comes.
TEST_P(EngineSource, ALaterSeekWinsOverOneUnderWay)
{
    cTestSink sink;
    auto source = openSource(path, sink);
    SeekTo(*source, sink, kStartMs);
    const size_t before = sink.Count();
    source->Seek(kStartMs + 7050, true);
    source->Seek(kStartMs + 2050, true);
    TPicture p;
    ASSERT_TRUE(sink.WaitTarget(before, p));
    EXPECT_EQ(p.time, kStartMs + 2000);
    // Whatever the first seek had under way has come out by the time a third one lands.
    SeekTo(*source, sink, kStartMs + 9000);
    for (size_t i = before; i < sink.Count(); ++i)
        EXPECT_NE(sink.Pictures()[i].time, kStartMs + 7000);
}

// Backward: the clock walks back through pictures that each key-frame group decodes forward; every
// picture comes once, never far below the clock, and a long group gives no more than a dozen.
TEST_P(EngineSource, BackwardPlayWalksBackThroughBoundedPictures)
{
    cTestSink sink;
    auto source = openSource(path, sink);
    ASSERT_EQ(SeekTo(*source, sink, kStartMs + 9050, false).time, kStartMs + 9000);
    for (uint64_t clock = kStartMs + 9000; clock >= kStartMs + 1000; clock -= kFrameMs) {
        source->Follow(clock, -1.0);
        ASSERT_TRUE(sink.WaitFor([&](const std::vector<TPicture>& all) {
            for (const TPicture& p : all)
                if (p.time <= clock && p.time + 300 > clock)
                    return true;
            return false;
        })) << "no picture near +"
            << (clock - kStartMs);
        // Decoded at most about a key-frame group and the look-ahead below the clock.
        for (const TPicture& p : sink.Pictures())
            ASSERT_GE(p.time + 4500, clock) << "decoded far below the clock";
    }
    std::map<uint64_t, int> seen;
    int inGroup = 0;
    for (const TPicture& p : sink.Pictures()) {
        EXPECT_EQ(++seen[p.time], 1) << "picture +" << (p.time - kStartMs) << " twice";
        inGroup += p.time >= kStartMs + 2000 && p.time < kStartMs + 4000 ? 1 : 0;
    }
    // A group of 20 frames gives no more than a dozen pictures on the way back.
    if (std::string(GetParam()) == "h264")
        EXPECT_LE(inGroup, 12);
}

// A source destroyed in the middle of a fast play leaves nothing running (the sanitizers check
// for leaks at exit); pictures it delivered stay readable.
TEST_P(EngineSource, DestroyingAPlayingSourceFreesItsChain)
{
    cTestSink sink;
    auto source = openSource(path, sink);
    SeekTo(*source, sink, kStartMs);
    for (uint64_t clock = kStartMs; clock < kStartMs + 2000; clock += 200)
        source->Follow(clock, 4.0);
    ASSERT_TRUE(sink.WaitFor([](const std::vector<TPicture>& all) { return all.size() >= 3; }));
    source.reset();
    const std::vector<TPicture> all = sink.Pictures();
    const QImage& kept = all.back().image;
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(kept.pixel(kept.width() - 1, kept.height() - 1) >> 24, 0xFFu);
}

INSTANTIATE_TEST_SUITE_P(Codecs, EngineSource, ::testing::Values("h264", "mpeg4", "mjpeg"),
                         [](const auto& info) { return std::string(info.param); });

// The same picture whether reached by a seek or by playing there: a seek decodes from the right key
// frame.
TEST(EngineSourcePictures, SeekAndPlayGiveTheSamePicture)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is needed to make the test archives";
    const QString path = archive(QStringLiteral("h264"));
    ASSERT_FALSE(path.isEmpty());
    cTestSink played;
    auto a = openSource(path, played);
    a->Seek(kStartMs, true);
    for (uint64_t clock = kStartMs; clock <= kStartMs + 5000; clock += kFrameMs) {
        a->Follow(clock, 1.0);
        ASSERT_TRUE(played.WaitFor(
            [&](const std::vector<TPicture>& all) { return !all.empty() && all.back().time >= clock; }));
    }
    cTestSink sought;
    auto b = openSource(path, sought);
    for (uint64_t t : {kStartMs + 3050, kStartMs + 4999, kStartMs + 1900}) {
        const size_t before = sought.Count();
        b->Seek(t, true);
        TPicture p;
        ASSERT_TRUE(sought.WaitTarget(before, p));
        bool compared = false;
        for (const TPicture& q : played.Pictures())
            if (q.time == p.time) {
                EXPECT_TRUE(q.image == p.image) << "picture +" << (p.time - kStartMs) << " differs";
                compared = true;
            }
        EXPECT_TRUE(compared);
    }
    // And the same bytes as ffmpeg's own decode of that frame.
    const TPicture last = sought.Pictures().back();
    const int index = int((last.time - kStartMs) / kFrameMs);
    const QString raw = ovtest::tempDir() + QStringLiteral("/frame%1.bgra").arg(index);
    const auto r = ovtest::run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"),         QStringLiteral("error"),
                                QStringLiteral("-threads"),   QStringLiteral("1"),
                                QStringLiteral("-i"),         h264StreamPath(),
                                QStringLiteral("-vf"),        QStringLiteral("select=eq(n\\,%1)").arg(index),
                                QStringLiteral("-vsync"),     QStringLiteral("0"),
                                QStringLiteral("-frames:v"),  QStringLiteral("1"),
                                QStringLiteral("-pix_fmt"),   QStringLiteral("bgra"),
                                QStringLiteral("-sws_flags"), QStringLiteral("fast_bilinear"),
                                QStringLiteral("-f"),         QStringLiteral("rawvideo"),
                                QStringLiteral("-y"),         raw});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected = file.readAll();
    const QImage& image = last.image;
    ASSERT_EQ(expected.size(), image.sizeInBytes());
    EXPECT_TRUE(std::memcmp(expected.constData(), image.constBits(), size_t(expected.size())) == 0)
        << "picture +" << (last.time - kStartMs) << " differs from ffmpeg's";
    QDir().mkpath(QStringLiteral(ENGINE_SCREENSHOT_DIR));
    image.save(QStringLiteral(ENGINE_SCREENSHOT_DIR "/seek-h264.png"));
}

// A folder plays its files as one archive: seeks land in either file and play goes on from the
// first into the second.
TEST(EngineSourceFolder, SeeksAndPlayCrossTheFilesOfAFolder)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is needed to make the test archives";
    const QString dir = archive(QStringLiteral("folder"));
    ASSERT_FALSE(dir.isEmpty());
    cTestSink sink;
    auto source = openSource(dir, sink);
    const uint64_t second = kStartMs + kFrames * kFrameMs;
    for (uint64_t t : {second + 3050, kStartMs + 5050, second - 1, second + 50}) {
        const size_t before = sink.Count();
        source->Seek(t, true);
        TPicture p;
        ASSERT_TRUE(sink.WaitTarget(before, p));
        const uint64_t expected =
            t >= second ? second + expectedAt(t - (second - kStartMs)) - kStartMs : expectedAt(t);
        EXPECT_EQ(p.time, expected) << "seek to +" << (t - kStartMs);
    }
    source->Seek(second - 1000, true);
    for (uint64_t clock = second - 1000; clock <= second + 1000; clock += kFrameMs) {
        source->Follow(clock, 1.0);
        ASSERT_TRUE(sink.WaitFor([&](const std::vector<TPicture>& all) { return all.back().time >= clock; }))
            << "no picture for +" << (clock - kStartMs);
    }
}

// Sound gets its decoder, text its stream; both reach the sink as data.
TEST(EngineSourceChannels, SoundAndTextReachTheSink)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is needed to make the test archives";
    const QString path = archive(QStringLiteral("av"));
    ASSERT_FALSE(path.isEmpty());
    cTestSink sink;
    auto source = openSource(path, sink, {0, 16, 128});
    EXPECT_EQ(source->Channels(), (std::vector<uint32_t>{0, 16, 128}));
    source->Seek(kStartMs, true);
    for (uint64_t clock = kStartMs; clock <= kStartMs + 4000; clock += kFrameMs) {
        source->Follow(clock, 1.0);
        ASSERT_TRUE(sink.WaitFor(
            [&](const std::vector<TPicture>& all) { return !all.empty() && all.back().time >= clock; }));
    }
    EXPECT_GT(sink.DataCount(16, mk::kRawSound), 0);
    EXPECT_GT(sink.DataCount(128, mk::kEncodedText), 0);
    source->RemoveChannel(16);
    EXPECT_EQ(source->Channels(), (std::vector<uint32_t>{0, 128}));
}

// A channel added while the source plays joins the play where it stands.
TEST(EngineSourceChannels, AChannelAddedDuringAPlayJoinsIt)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is needed to make the test archives";
    const QString path = archive(QStringLiteral("av"));
    ASSERT_FALSE(path.isEmpty());
    cTestSink sink;
    auto source = openSource(path, sink, {0});
    source->Seek(kStartMs, true);
    auto playTo = [&](uint64_t from, uint64_t to) {
        for (uint64_t clock = from; clock <= to; clock += kFrameMs) {
            source->Follow(clock, 1.0);
            ASSERT_TRUE(sink.WaitFor(
                [&](const std::vector<TPicture>& all) { return !all.empty() && all.back().time >= clock; }));
        }
    };
    playTo(kStartMs, kStartMs + 1500);
    EXPECT_EQ(sink.DataCount(128, mk::kEncodedText), 0);
    const size_t before = sink.Count();
    QString error;
    ASSERT_TRUE(source->AddChannel(128, error)) << error.toStdString();
    TPicture p;
    ASSERT_TRUE(sink.WaitTarget(before, p));
    EXPECT_EQ(p.time, kStartMs + 1500);
    playTo(kStartMs + 1600, kStartMs + 4000);
    EXPECT_GT(sink.DataCount(128, mk::kEncodedText), 0);
}

// A sink that, once armed, holds the chain's thread in the next picture until let go, so a test
// can line up what the chain does next.
class cHeldSink : public cTestSink
{
public:
    void Arm()
    {
        std::lock_guard lock(mGate);
        mArmed = true;
        mHeld = false;
    }
    bool WaitHeld()
    {
        std::unique_lock lock(mGate);
        return mGateChanged.wait_for(lock, std::chrono::milliseconds(ovtest::kPatienceMs), [&] { return mHeld; });
    }
    void Release()
    {
        std::lock_guard lock(mGate);
        mArmed = false;
        mGateChanged.notify_all();
    }
    void OnPicture(uint32_t channel, uint64_t timeMs, const QImage& picture, bool target) override
    {
        cTestSink::OnPicture(channel, timeMs, picture, target);
        std::unique_lock lock(mGate);
        if (!mArmed)
            return;
        mHeld = true;
        mGateChanged.notify_all();
        mGateChanged.wait(lock, [&] { return !mArmed; });
    }

private:
    std::mutex mGate;
    std::condition_variable mGateChanged;
    bool mArmed = false;
    bool mHeld = false;
};

// A channel added while a seek's play is still on its way to the source: the source waits for a
// play from each of its streams, so the play under way must reach it before the new stream counts.
// The chain is held so the seek and the new channel are queued behind each other.
TEST(EngineSourceChannels, AChannelAddedWhileASeekIsOnItsWayLetsTheSeekFinish)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is needed to make the test archives";
    const QString path = archive(QStringLiteral("av"));
    ASSERT_FALSE(path.isEmpty());
    cHeldSink sink;
    auto source = openSource(path, sink, {0});
    sink.Arm();
    source->Seek(kStartMs + 1000, true);
    ASSERT_TRUE(sink.WaitHeld()); // the chain's thread stands in the first seek's picture
    const size_t before = sink.Count();
    source->Seek(kStartMs + 2500, true);
    QString error;
    bool added = false;
    std::thread adder([&] { added = source->AddChannel(128, error); });
    // The new channel's call is queued behind the seek once it is under way; letting the chain go
    // earlier only makes the test easier to pass, never fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sink.Release();
    adder.join();
    ASSERT_TRUE(added) << error.toStdString();
    TPicture p;
    ASSERT_TRUE(sink.WaitTarget(before, p));
    EXPECT_EQ(p.time, expectedAt(kStartMs + 2500));
    // And the chain still seeks with both channels.
    const size_t after = sink.Count();
    source->Seek(kStartMs + 4000, true);
    ASSERT_TRUE(sink.WaitTarget(after, p));
    EXPECT_EQ(p.time, expectedAt(kStartMs + 4000));
}

// A folder without recordings opens; the chain's messages say that it has no time range.
TEST(EngineSourceErrors, AFolderWithoutRecordingsSaysSo)
{
    const QString dir = ovtest::tempDir() + QStringLiteral("/empty-folder");
    QDir().mkpath(dir);
    cTestSink sink;
    auto source = openSource(dir, sink);
    source->Seek(kStartMs, true);
    EXPECT_TRUE(sink.WaitMessage(mk::kMsgWaitTimeRange));
    uint64_t start = 0, end = 0;
    EXPECT_FALSE(source->Range(start, end));
}

// Sources that cannot be had fail at once with a reason.
TEST(EngineSourceErrors, UnknownOrMissingSourcesGiveAClearError)
{
    const struct
    {
        const char* element;
        bool keyed;
        const char* says;
    } cases[] = {
        {R"(<Channel type="video" source="ftp" url="x"/>)", false, "unknown source"},
        {R"(<Channel type="video" url="/tmp/a"/>)", false, "no source"},
        {R"(<Channel type="video" source="file"/>)", false, "no url"},
        {R"(<Channel type="video" source="file" url="/nonexistent/archive.vrc"/>)", true, "no such file"},
        {R"(<Channel type="video" source="vrc3.archive" url="vrc3://"/>)", true, "no recorder address"},
    };
    for (const auto& c : cases) {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(QString::fromLatin1(c.element)));
        TEngineSourceKey key;
        QString error;
        const bool keyed = TEngineSourceKey::FromElement(doc.documentElement(), key, error);
        ASSERT_EQ(keyed, c.keyed) << c.element;
        if (keyed) {
            cTestSink sink;
            cEngineSource source(key, &sink);
            EXPECT_FALSE(source.Open(error)) << c.element;
            QString more;
            EXPECT_FALSE(source.AddChannel(0, more));
        }
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << c.element << ": " << error.toStdString();
    }
}

} // namespace
