// Sound, GPS and patrol channels of the engine controller, on archives made by the generator and
// played through the engine bridge on a clock the test drives: the sound comes out as the
// generator's sine, each sample once, over speed changes, pauses and seeks; positions and patrol
// records come as the clock reaches them.
#include "tests/viewer/engine/controllerfixture.h"

#include "platform/intake/audioframe.h"
#include "platform/intake/channel.h"
#include "platform/intake/patrol.h"
#include "viewer/channels/dspchannel.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/engine/masterclock.h"
#include "viewer/engine/v2controller.h"

#include <gtest/gtest.h>

#include <QGeoPositionInfo>
#include <QtEndian>

#include <atomic>
#include <cmath>
#include <numbers>

using namespace controllertest;

namespace {

constexpr int kRate = 8000;

// The generator's sine: sample i of the recording.
int16_t sine(int64_t i)
{
    return int16_t(std::lround(8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / kRate)));
}

std::vector<int16_t> soundSent(const cControllerFixture& f)
{
    std::vector<int16_t> all;
    for (const TSent& s : f.Sent()) {
        if (s.kind != Channel::Audio)
            continue;
        const AudioFrame frame = s.data.value<AudioFrame>();
        EXPECT_EQ(frame.rate, kRate);
        EXPECT_EQ(frame.format, int(AudioFrame::Signed16));
        for (qsizetype i = 0; i + 1 < frame.data.size(); i += 2)
            all.push_back(qFromLittleEndian<int16_t>(frame.data.constData() + i));
    }
    return all;
}

// The controller's clock on a steady time the test moves by hand. Declared before the fixture, so
// it outlives the engine thread that reads it.
struct HandClock
{
    std::atomic<int64_t> now{1'000'000};
    std::function<int64_t()> source()
    {
        return [this] { return now.load(); };
    }
};

// Plays legs of (speed code, clock milliseconds) from the position, moving the clock at most
// kStepMs a time; after each step waits until `caughtUp` holds for the clock's position (what the
// chain had to bring for it was sent), so the chain never falls behind the hand-driven clock.
struct Leg
{
    int speed;
    int64_t clockMs;
};
constexpr int64_t kStepMs = 300;

void play(cControllerFixture& f, HandClock& hand, const std::vector<Leg>& legs,
          const std::function<bool(int64_t)>& caughtUp)
{
    for (const Leg& leg : legs) {
        f.SetSpeed(leg.speed);
        ASSERT_TRUE(f.WaitFor([&] { return DspCollector::instance()->speed() == leg.speed; }));
        double rate = 0;
        ASSERT_TRUE(cMasterClock::RateOf(leg.speed, rate));
        if (rate == 0) {
            hand.now += leg.clockMs; // paused: wall time passes, the position stays
            continue;
        }
        const int64_t end = f.Position() + leg.clockMs;
        const int64_t wallStep = std::max<int64_t>(1, int64_t(double(kStepMs) / rate));
        for (int64_t position = f.Position(); position < end; position = f.Position()) {
            hand.now += std::min<int64_t>(wallStep, int64_t(std::ceil(double(end - position) / rate)));
            const int64_t reached = f.Position();
            ASSERT_TRUE(f.WaitFor([&] { return caughtUp(reached); })) << "stuck at " << reached - kArchiveStart;
        }
    }
}

struct SoundCase
{
    const char* name;
    QStringList arguments;
    int64_t seconds;
    std::vector<Leg> legs; // after the archive's start, playing its whole length
    bool lossy;            // ADPCM: close to the sine rather than equal
};

class SoundChannel : public ::testing::TestWithParam<SoundCase>
{
};

TEST_P(SoundChannel, SendsTheRecordingsSoundEachSampleOnceOverSpeedChangesAndPauses)
{
    const SoundCase& c = GetParam();
    QString error;
    const QString file = archive(QString::fromLatin1(c.name), c.arguments, error);
    if (file.isEmpty())
        GTEST_SKIP() << error.toStdString();

    HandClock hand;
    cControllerFixture f(hand.source());
    ASSERT_NE(f.Add(QStringLiteral("audio"), file, 0, {}, QStringLiteral("16")), nullptr);
    ASSERT_TRUE(f.WaitFor([&] { return f.Position() == kArchiveStart; }));

    const size_t total = size_t(c.seconds * kRate);
    const int64_t endMs = kArchiveStart + c.seconds * 1000;
    play(f, hand, c.legs, [&](int64_t position) {
        const int64_t sentUntil = kArchiveStart + int64_t(soundSent(f).size()) * 1000 / kRate;
        return sentUntil >= std::min(position, endMs);
    });
    ASSERT_GE(f.Position(), endMs);
    ASSERT_TRUE(f.WaitFor([&] { return soundSent(f).size() >= total; }));

    const std::vector<int16_t> all = soundSent(f);
    if (!c.lossy) {
        size_t firstDifference = 0;
        while (firstDifference < std::min(total, all.size()) && all[firstDifference] == sine(int64_t(firstDifference)))
            ++firstDifference;
        EXPECT_EQ(firstDifference, total) << "first wrong sample at " << double(firstDifference) / kRate << " s";
    }
    ASSERT_EQ(all.size(), total);
    if (c.lossy) {
        // Shifted, repeated or missing sound would be far from the sine in a great many samples.
        int64_t far = 0;
        for (size_t i = 0; i < total; ++i)
            far += std::abs(all[i] - sine(int64_t(i))) > 1500 ? 1 : 0;
        EXPECT_LT(far, int64_t(total / 100));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Archives, SoundChannel,
    ::testing::Values(
        // A minute: normal, double, half, paused, fastest, normal again.
        SoundCase{"sound-pcm-60s.vrc3",
                  {"--sound", "16:pcm:8000:440", "--duration", "60000"},
                  60,
                  {{3, 10000}, {4, 10000}, {2, 4000}, {0, 5000}, {5, 16000}, {3, 20000}},
                  false},
        SoundCase{"sound-ima.vrc3",
                  {"--sound", "16:ima:8000:440", "--duration", "12000", "--sound-block", "30"},
                  12,
                  {{3, 2000}, {5, 4000}, {0, 1000}, {4, 3000}, {3, 3000}},
                  true}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return info.index == 0 ? "Pcm" : "ImaAdpcm"; });

TEST(SoundChannelSeek, AfterASeekTheSoundStartsAtTheNewPositionWithNothingOfTheOldPlay)
{
    QString error;
    const QString file =
        archive(QStringLiteral("sound-pcm-9s.vrc3"), {"--sound", "16:pcm:8000:440", "--duration", "9000"}, error);
    if (file.isEmpty())
        GTEST_SKIP() << error.toStdString();
    HandClock hand;
    cControllerFixture f(hand.source());
    ASSERT_NE(f.Add(QStringLiteral("audio"), file, 0, {}, QStringLiteral("16")), nullptr);
    ASSERT_TRUE(f.WaitFor([&] { return f.Position() == kArchiveStart; }));
    const auto sentUntil = [&](size_t from, int64_t startMs) {
        return startMs + int64_t(soundSent(f).size() - from) * 1000 / kRate;
    };
    play(f, hand, {{3, 4000}}, [&](int64_t position) { return sentUntil(0, kArchiveStart) >= position; });

    // Back into the middle of the second chunk while playing (mid-chunk: the chain reads from the
    // chunk's start), the next chunk's sound already brought.
    const size_t before = soundSent(f).size();
    const int64_t seekTo = kArchiveStart + 3500;
    f.SetPosition(seekTo);
    ASSERT_TRUE(f.WaitFor([&] { return f.Position() == seekTo; }));
    play(f, hand, {{3, 4000}}, [&](int64_t position) { return sentUntil(before, seekTo) >= position; });

    const std::vector<int16_t> all = soundSent(f);
    ASSERT_GE(all.size(), before + size_t(4 * kRate));
    const int64_t first = (seekTo - kArchiveStart) * kRate / 1000;
    for (size_t i = before; i < before + size_t(4 * kRate); ++i)
        ASSERT_EQ(all[i], sine(first + int64_t(i - before))) << "sample " << i - before << " after the seek";
}

TEST(SoundChannelSeek, AnAudioChannelWithoutASoundStreamOpensNothing)
{
    QString error;
    const QString file =
        archive(QStringLiteral("sound-pcm-9s.vrc3"), {"--sound", "16:pcm:8000:440", "--duration", "9000"}, error);
    if (file.isEmpty())
        GTEST_SKIP() << error.toStdString();
    cControllerFixture f;
    for (const char* none : {"None", "none", "", "3"}) {
        DspChannel* channel = f.Add(QStringLiteral("audio"), file, 0, {}, QString::fromLatin1(none));
        ASSERT_NE(channel, nullptr) << none;
        EXPECT_EQ(channel->channel()->kind, Channel::Audio);
    }
    EXPECT_EQ(cControllerFixture::SourceCount(), 0);
}

TEST(GpsChannel, PositionsComeInTimeOrderAsTheClockReachesThemAndAgainAfterASeek)
{
    QString error;
    const QString file = archive(QStringLiteral("gps.vrc3"), {"--gps", "--duration", "9000"}, error);
    if (file.isEmpty())
        GTEST_SKIP() << error.toStdString();
    HandClock hand;
    cControllerFixture f(hand.source());
    ASSERT_NE(f.Add(QStringLiteral("gps"), file, 253), nullptr);
    ASSERT_TRUE(f.WaitFor([&] { return f.Position() == kArchiveStart; }));

    struct Fix
    {
        int64_t timeMs;
        int64_t positionMs;
        double latitude;
    };
    const auto fixes = [&](size_t from) {
        std::vector<Fix> out;
        const std::vector<TSent> sent = f.Sent();
        for (size_t i = from; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].kind, Channel::GPS);
            const auto p = sent[i].data.value<QGeoPositionInfo>();
            out.push_back({p.timestamp().toMSecsSinceEpoch(), sent[i].positionMs, p.coordinate().latitude()});
        }
        return out;
    };
    // Two sentences (RMC, GGA) every second; each second's fix is sent once the clock reached it.
    const auto check = [&](const std::vector<Fix>& got, int firstSecond) {
        ASSERT_EQ(got.size(), size_t(2 * (9 - firstSecond)));
        for (size_t i = 0; i < got.size(); ++i) {
            const int second = firstSecond + int(i / 2);
            EXPECT_EQ(got[i].timeMs, kArchiveStart + 1000 * second) << i;
            EXPECT_GE(got[i].positionMs, got[i].timeMs) << "sent before the clock reached it: " << i;
            EXPECT_NEAR(got[i].latitude, 55.75 + 0.0000650 * second, 2e-6) << i;
        }
    };
    const auto sentUntil = [&](size_t from) {
        const std::vector<Fix> got = fixes(from);
        return got.empty() ? int64_t(0) : got.back().timeMs;
    };
    // A fix a second: caught up once the newest fix sent is that of the clock's second.
    const auto caughtUp = [&](size_t from, int64_t position) {
        return sentUntil(from) >= kArchiveStart + std::min<int64_t>(position - kArchiveStart, 8000) / 1000 * 1000;
    };
    play(f, hand, {{3, 2500}, {5, 6500}}, [&](int64_t position) { return caughtUp(0, position); });
    check(fixes(0), 0);

    f.SetSpeed(0);
    ASSERT_TRUE(f.WaitFor([&] { return DspCollector::instance()->speed() == 0; }));
    const size_t before = f.Sent().size();
    f.SetPosition(kArchiveStart + 4000);
    ASSERT_TRUE(f.WaitFor([&] { return f.Position() == kArchiveStart + 4000; }));
    play(f, hand, {{4, 5000}}, [&](int64_t position) { return caughtUp(before, position); });
    // The chain reads from the start of the chunk that holds the position (3 s): the fixes up to
    // the position come at once, the newest last.
    check(fixes(before), 3);
}

TEST(PatrolChannel, PanoramasAndTracksComeChunkByChunkAsTheClockReachesThem)
{
    QString error;
    const QString file = archive(QStringLiteral("patrol.vrc3"),
                                 {"--patrol", "--binary", "252", "--duration", "9000", "--piece", "1000"}, error);
    if (file.isEmpty())
        GTEST_SKIP() << error.toStdString();
    HandClock hand;
    cControllerFixture f(hand.source());
    ASSERT_NE(f.Add(QStringLiteral("patrol"), file, 0), nullptr);
    ASSERT_TRUE(f.WaitFor([&] { return f.Position() == kArchiveStart; }));

    QList<int> cameras;
    int tracks = 0;
    const auto count = [&] {
        cameras.clear();
        tracks = 0;
        for (const TSent& s : f.Sent()) {
            EXPECT_EQ(s.kind, Channel::Patrol);
            if (s.data.metaType() == QMetaType::fromType<PatrolChannelPanorama>()) {
                const auto p = s.data.value<PatrolChannelPanorama>();
                EXPECT_EQ(p.image.size(), QSize(160, 90));
                cameras.append(p.camera);
            } else if (s.data.metaType() == QMetaType::fromType<PatrolChannelTrack>()) {
                ++tracks;
            } else {
                ADD_FAILURE() << "unexpected " << s.data.typeName();
            }
        }
    };
    // Paused at the start: only what the first moment holds (both panoramas, the first track).
    // Without a camera in the chain the stream times the records by their chunk's start: paused at
    // the start, the first chunk's panoramas (both cameras) and tracks (every 500 ms) come, and
    // nothing of the next chunk.
    ASSERT_TRUE(f.WaitFor([&] {
        count();
        return tracks == 6 && cameras.size() == 2;
    }));
    const auto chunksDue = [](int64_t position) { return std::min<int64_t>(position - kArchiveStart, 8999) / 3000 + 1; };
    play(f, hand, {{3, 1000}, {5, 8000}}, [&](int64_t position) {
        count();
        return cameras.size() >= 2 * chunksDue(position) && tracks >= 6 * chunksDue(position);
    });
    count();
    EXPECT_EQ(tracks, 18);
    EXPECT_EQ(cameras, (QList<int>{0, 1, 0, 1, 0, 1}));
    // Each chunk's panoramas were sent once the clock had reached the chunk.
    int panorama = 0;
    for (const TSent& s : f.Sent())
        if (s.data.metaType() == QMetaType::fromType<PatrolChannelPanorama>())
            EXPECT_GE(s.positionMs, kArchiveStart + 3000 * (panorama++ / 2)) << panorama;
    EXPECT_TRUE(f.Messages().empty());
}

} // namespace
