// The engine controller playing archives made by the generator through the real plug-ins, driven
// through the engine bridge as the viewer drives it: pictures against the clock's position for
// play, pause, seeks, steps and speeds; information and events; channels and chains freed.
#include "tests/viewer/engine/controllerfixture.h"
#include "tests/support/testenv.h"

#include "platform/intake/channel.h"
#include "viewer/channels/dspchannel.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/engine/masterclock.h"
#include "viewer/engine/v2controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cmath>

using namespace controllertest;

namespace {

QString twoCameras(QString& error)
{
    return archive(QStringLiteral("two-cameras.vrc3"),
                   {QStringLiteral("--video"), QStringLiteral("0:h264:160x120:25"), QStringLiteral("--video"),
                    QStringLiteral("1:mpeg4:96x64:25"), QStringLiteral("--event"), QStringLiteral("250:1500:door open"),
                    QStringLiteral("--duration"), QStringLiteral("9000")},
                   error);
}

QString threadNames()
{
    QStringList names;
    for (const QString& t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/comm").arg(t));
        if (f.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(f.readAll()).trimmed();
    }
    return names.join(QLatin1Char(','));
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class EngineController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        file = twoCameras(error);
        if (file.isEmpty())
            GTEST_SKIP() << error.toStdString();
        engine = std::make_unique<cControllerFixture>();
    }

    // Pauses at a position and waits for its picture on channel 0.
    TSeen SeekPaused(int64_t positionMs)
    {
        engine->SetSpeed(0);
        engine->ClearPictures();
        engine->SetPosition(positionMs);
        TSeen got;
        EXPECT_TRUE(engine->WaitForPictures([&](const std::vector<TSeen>& seen) {
            for (const TSeen& s : seen)
                if (s.channel == 0 && s.timeMs == frameAtOrBefore(positionMs)) {
                    got = s;
                    return true;
                }
            return false;
        })) << "no picture for " << positionMs - kArchiveStart;
        return got;
    }

    QString file;
    std::unique_ptr<cControllerFixture> engine;
};

TEST_F(EngineController, PlayingGivesPicturesAtOrBeforeThePositionInOrder)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    SeekPaused(kArchiveStart + 1000);
    engine->SetSpeed(4);
    // Across a chunk boundary (chunks are 3000 ms).
    ASSERT_TRUE(engine->WaitForPictures([](const std::vector<TSeen>& seen) {
        return !seen.empty() && seen.back().timeMs >= kArchiveStart + 4000;
    }));
    engine->SetSpeed(0);
    const auto seen = engine->Pictures();
    int64_t last = 0;
    for (const TSeen& s : seen) {
        EXPECT_LE(s.timeMs, s.positionMs);
        EXPECT_GT(s.timeMs, last);
        EXPECT_EQ((s.timeMs - kArchiveStart) % kFrameMs, 0);
        EXPECT_EQ(s.width, 160);
        EXPECT_EQ(s.height, 120);
        last = s.timeMs;
    }
}

TEST_F(EngineController, PauseHoldsThePositionAndThePicture)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    SeekPaused(kArchiveStart + 2000);
    engine->SetSpeed(3);
    ASSERT_TRUE(engine->WaitForPictures([](const std::vector<TSeen>& seen) {
        return !seen.empty() && seen.back().timeMs >= kArchiveStart + 2400;
    }));
    engine->SetSpeed(0);
    const int64_t held = engine->Position();
    engine->ClearPictures();
    QTest::qWait(300); // the clock would have moved 300 ms had it run
    EXPECT_EQ(engine->Position(), held);
    for (const TSeen& s : engine->Pictures())
        EXPECT_LE(s.timeMs, held);
}

TEST_F(EngineController, ASeekWhilePausedDeliversThePictureOfThatTime)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    // Within a chunk, at its last frame, on a chunk boundary, past a key frame of the chunk
    // before, back again, and the very start.
    for (int64_t offset : {1234, 2990, 3000, 5555, 500, 0, 8960}) {
        SCOPED_TRACE(offset);
        const TSeen got = SeekPaused(kArchiveStart + offset);
        EXPECT_EQ(got.timeMs, frameAtOrBefore(kArchiveStart + offset));
        EXPECT_EQ(engine->Position(), kArchiveStart + offset);
        // Nothing else was shown for the seek: no picture on the way to it.
        for (const TSeen& s : engine->Pictures())
            if (s.channel == 0)
                EXPECT_EQ(s.timeMs, got.timeMs);
    }
}

TEST_F(EngineController, ALaterSeekWinsOverOneStillUnderWay)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    SeekPaused(kArchiveStart + 500);
    engine->ClearPictures();
    // Three seeks in a row, none waited for.
    engine->SetPosition(kArchiveStart + 7777);
    engine->SetPosition(kArchiveStart + 1234);
    const TSeen last = SeekPaused(kArchiveStart + 4321);
    EXPECT_EQ(last.timeMs, frameAtOrBefore(kArchiveStart + 4321));
    EXPECT_EQ(engine->Position(), kArchiveStart + 4321);
    // Nothing else comes after it.
    QTest::qWait(200);
    EXPECT_EQ(engine->Pictures().back().timeMs, frameAtOrBefore(kArchiveStart + 4321));
}

TEST_F(EngineController, AChannelThatNeverDeliversHoldsTheClockOnlyForAWhile)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    // The recording has no camera 7: its channel never brings a picture.
    if (!engine->Add(QStringLiteral("video"), file, 7))
        GTEST_SKIP() << "the source makes no channel for a camera it lacks";
    engine->SetSpeed(3);
    engine->SetPosition(kArchiveStart + 1000);
    QElapsedTimer wall;
    wall.start();
    // Camera 0 plays on once the hold gives up on camera 7.
    ASSERT_TRUE(engine->WaitForPictures([](const std::vector<TSeen>& seen) {
        return !seen.empty() && seen.back().timeMs >= kArchiveStart + 1200;
    }));
    // It did hold first: the clock cannot have run the 200 ms any sooner.
    EXPECT_GE(wall.elapsed(), cMasterClock::kHoldTimeoutMs + 200 - 20);
    for (const TSeen& s : engine->Pictures())
        EXPECT_EQ(s.channel, 0);
}

TEST_F(EngineController, SingleStepsMoveOnePictureAndCountAsPaused)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    SeekPaused(kArchiveStart + 1000);
    struct Step
    {
        int speed;
        int64_t expected; // offset of the picture it lands on
    };
    for (const Step& step : {Step{1, 1040}, Step{1, 1080}, Step{-1, 1040}, Step{-1, 1000}}) {
        SCOPED_TRACE(step.expected);
        engine->ClearPictures();
        engine->SetSpeed(step.speed);
        EXPECT_TRUE(DspCollector::instance()->isPaused());
        ASSERT_TRUE(engine->WaitForPictures([](const std::vector<TSeen>& seen) { return !seen.empty(); }));
        EXPECT_EQ(engine->Pictures().front().timeMs, kArchiveStart + step.expected);
        EXPECT_EQ(engine->Position(), kArchiveStart + step.expected);
    }
}

TEST_F(EngineController, EverySpeedPlaysInItsDirectionNoFasterThanItsRate)
{
    // The clock runs on time moved by hand, a little at a time once the picture for the position
    // has come: how fast the chain decodes on a busy machine does not enter into it.
    static cHandClock hand;
    engine.reset();
    engine = std::make_unique<cControllerFixture>(hand.Source());
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    struct Case
    {
        int speed;
        double rate;
        int64_t from; // offset
    };
    constexpr int64_t kTickMs = 20;
    constexpr int64_t kDistance = 400;
    bool forward = true;
    for (const Case& c : {Case{2, 0.5, 1000}, Case{4, 2.0, 1000}, Case{-3, -1.0, 7000}}) {
        SCOPED_TRACE(c.speed);
        const int64_t from = kArchiveStart + c.from;
        SeekPaused(from);
        engine->ClearPictures();
        const int64_t started = hand.Now();
        engine->SetSpeed(c.speed);
        if ((c.rate > 0) != forward) {
            // Turning round starts the chain over from the position, and the clock holds until
            // that picture came: it comes before any time passes, so the hold never runs out.
            ASSERT_TRUE(engine->WaitForPictures([&](const std::vector<TSeen>& seen) {
                return !seen.empty() && seen.back().timeMs == frameAtOrBefore(from);
            }));
            forward = c.rate > 0;
        }
        const int64_t allowed = int64_t(double(kDistance) / std::abs(c.rate)) + kTickMs;
        int64_t position = engine->Position();
        while (std::abs(position - from) < kDistance) {
            ASSERT_LT(hand.Now() - started, allowed) << "the clock stood at " << position - kArchiveStart;
            hand.Advance(kTickMs);
            position = engine->Position();
            const int64_t elapsed = hand.Now() - started;
            // The clock cannot cover the distance faster than its rate allows.
            ASSERT_LE(std::abs(position - from), std::llround(double(elapsed) * std::abs(c.rate)))
                << "at " << position - kArchiveStart << " after " << elapsed << " ms";
            // The picture for the position before the clock goes on.
            ASSERT_TRUE(engine->WaitForPictures([&](const std::vector<TSeen>& seen) {
                const int64_t shown = seen.empty() ? frameAtOrBefore(from) : seen.back().timeMs;
                return c.rate > 0 ? shown == frameAtOrBefore(position)
                                  : shown <= position && position - shown <= 300;
            })) << "no picture for " << position - kArchiveStart;
        }
        engine->SetSpeed(0);
        const auto seen = engine->Pictures();
        ASSERT_GE(seen.size(), 2u);
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_LE(seen[i].timeMs, seen[i].positionMs);
            // The last picture at or before the position: backward play hands back about a dozen
            // pictures a key-frame group, so never far behind it either.
            EXPECT_LE(seen[i].positionMs - seen[i].timeMs, 300) << "picture " << i;
            if (i > 0)
                EXPECT_EQ(seen[i].timeMs > seen[i - 1].timeMs, c.rate > 0);
        }
    }
}

TEST_F(EngineController, ChannelsOfOneSourceShareOneChainAndAllGoWithTheirChannels)
{
    // One chain made and gone first: threads the process starts once for good (the default brick
    // receiver, the log's writer) are then running already.
    DspChannel* warmUp = engine->Add(QStringLiteral("video"), file, 0);
    ASSERT_TRUE(warmUp);
    engine->Remove(warmUp);
    ASSERT_EQ(cControllerFixture::SourceCount(), 0);
    const int threadsBefore = threadCount();
    DspChannel* first = engine->Add(QStringLiteral("video"), file, 0);
    DspChannel* second = engine->Add(QStringLiteral("video"), file, 1);
    DspChannel* info = engine->Add(QStringLiteral("info"), file, 0);
    ASSERT_TRUE(first && second && info);
    EXPECT_EQ(cControllerFixture::SourceCount(), 1);

    SeekPaused(kArchiveStart + 2000);
    ASSERT_TRUE(engine->WaitForPictures([](const std::vector<TSeen>& seen) {
        for (const TSeen& s : seen)
            if (s.channel == 1)
                return s.timeMs == frameAtOrBefore(kArchiveStart + 2000) && s.width == 96;
        return false;
    }));
    engine->Remove(first);
    EXPECT_EQ(cControllerFixture::SourceCount(), 1);
    engine->Remove(second);
    engine->Remove(info);
    EXPECT_EQ(cControllerFixture::SourceCount(), 0);
    // The chain's thread and its decoders' threads are gone with it.
    EXPECT_TRUE(engine->WaitFor([&] { return threadCount() <= threadsBefore; }))
        << threadNames().toStdString() << "; " << threadsBefore << " before";
}

TEST_F(EngineController, ShutDownStopsEverySourceWithItsChannelsStillOpen)
{
    const QString copy = ovtest::tempDir() + QStringLiteral("/second-source.vrc3");
    ASSERT_TRUE(QFile::exists(copy) || QFile::copy(file, copy));
    DspChannel* warmUp = engine->Add(QStringLiteral("video"), file, 0);
    ASSERT_TRUE(warmUp);
    engine->Remove(warmUp);
    const int threadsBefore = threadCount(); // the engine thread among them

    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), copy, 1));
    ASSERT_TRUE(engine->Add(QStringLiteral("event"), copy, 1, QStringLiteral("250")));
    EXPECT_EQ(cControllerFixture::SourceCount(), 2);
    SeekPaused(kArchiveStart + 1000);
    engine->SetSpeed(3);
    ASSERT_TRUE(engine->WaitForPictures([](const std::vector<TSeen>& seen) {
        bool first = false, second = false;
        for (const TSeen& s : seen) {
            first |= s.channel == 0 && s.timeMs > kArchiveStart + 1000;
            second |= s.channel == 1 && s.timeMs > kArchiveStart + 1000;
        }
        return first && second;
    }));
    engine->ShutDown();
    // Every chain's thread and decoder, and the engine thread, are gone.
    // (A finished thread may take a moment to leave the process's list.)
    EXPECT_TRUE(engine->WaitFor([&] { return threadCount() <= threadsBefore - 1; })) << threadNames().toStdString();
}

TEST_F(EngineController, EachTypeOfElementGetsItsKindOfChannel)
{
    struct Case
    {
        const char* type;
        int videoChannel;
        int kind;
        int sources; // chains running once it is made
    };
    // Positions and the patrol camera play from the chain too; sound without a sound stream
    // ("audiochannel" None) plays nothing.
    const Case cases[] = {{"audio", 0, Channel::Audio, 0}, {"gps", 253, Channel::GPS, 1},
                          {"patrol", 0, Channel::Patrol, 1}, {"video", 0, Channel::Video, 1},
                          {"event", 0, Channel::Event, 1},   {"info", 0, Channel::Information, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DspChannel* made = engine->Add(QLatin1String(c.type), file, c.videoChannel);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->channel()->kind, c.kind);
        EXPECT_EQ(cControllerFixture::SourceCount(), c.sources);
        engine->Remove(made);
        EXPECT_EQ(cControllerFixture::SourceCount(), 0);
    }
}

TEST_F(EngineController, AMissingSourceMakesNoChannelAndABrokenOneSaysSo)
{
    EXPECT_EQ(engine->Add(QStringLiteral("video"), file + QStringLiteral(".missing"), 0), nullptr);
    EXPECT_EQ(engine->Add(QStringLiteral("bogus"), file, 0), nullptr);
    EXPECT_EQ(cControllerFixture::SourceCount(), 0);

    // A file that is no archive is found out when read: the channel shows a message.
    const QString junk = ovtest::tempDir() + QStringLiteral("/not-an-archive.vrc3");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    if (DspChannel* channel = engine->Add(QStringLiteral("video"), junk, 0)) {
        engine->SetPosition(kArchiveStart);
        EXPECT_TRUE(engine->WaitFor([&] { return !engine->Messages().empty(); }));
        engine->Remove(channel);
    }
    EXPECT_EQ(cControllerFixture::SourceCount(), 0);
    EXPECT_TRUE(engine->Pictures().empty());
}

TEST_F(EngineController, InformationCarriesTheRangeAndThePictureTime)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    ASSERT_TRUE(engine->Add(QStringLiteral("info"), file, 0));
    SeekPaused(kArchiveStart + 1500);
    ASSERT_TRUE(engine->WaitFor([&] {
        for (const ChannelInfo& info : engine->Infos())
            if (info.timeRange.first.isValid() && info.sourceTime.isValid() &&
                info.sourceTime.toMSecsSinceEpoch() == kArchiveStart + 1480)
                return true;
        return false;
    }));
    const ChannelInfo info = engine->Infos().back();
    EXPECT_EQ(info.timeRange.first.toMSecsSinceEpoch(), kArchiveStart);
    EXPECT_GE(info.timeRange.second.toMSecsSinceEpoch(), kArchiveStart + 8960);
    EXPECT_LE(info.timeRange.second.toMSecsSinceEpoch(), kArchiveStart + 9000);
    EXPECT_EQ(info.status, 0);
}

// The reader lists the recording's events once, when it first plays: an event channel that
// joins afterwards, or while the controller's first seek is under way, still gets them.
TEST_F(EngineController, EventsOfTheRecordingArrive)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    SeekPaused(kArchiveStart);
    ASSERT_TRUE(engine->Add(QStringLiteral("event"), file, 0, QStringLiteral("250")));
    SeekPaused(kArchiveStart);
    engine->SetSpeed(4);
    ASSERT_TRUE(engine->WaitFor([&] {
        for (const VRCEventList& list : engine->Events())
            for (const auto& [show, event] : list)
                if (event.text == QStringLiteral("door open"))
                    return true;
        return false;
    }));
    for (const VRCEventList& list : engine->Events())
        for (const auto& [show, event] : list)
            if (event.text == QStringLiteral("door open")) {
                EXPECT_EQ(event.channel, 250);
                // Where in the recording the reader places it is the reader's matter.
                EXPECT_GE(event.time.toMSecsSinceEpoch(), kArchiveStart);
                EXPECT_LT(event.time.toMSecsSinceEpoch(), kArchiveStart + 9000);
            }
}

} // namespace
