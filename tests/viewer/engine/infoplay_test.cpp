// What the information and event channels learn while an archive plays: the reader's messages
// also move the indexing progress, the streams' finish tags give the bit rate, and listed events
// the play passes come again marked for the screen; what the chain hands the controller's tray
// beside the pictures (previews, activity) stays bounded.
#include "tests/viewer/engine/controllerfixture.h"

#include "tests/support/testenv.h"

#include "bricks/messages/catalogue/blocks.h"
#include "viewer/engine/channelnotes.h"
#include "viewer/engine/controllersource.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>

using namespace controllertest;

namespace {

// No engine runs here: notifications go straight into OnNotification and come back out through
// TakeTray. The first argument, 3, is the key under which the information is found in the tray.
TEST(ControllerTray, ReaderMessagesAreShownAndMoveTheProgress)
{
    cControllerSource source(TEngineSourceKey{QStringLiteral("file"), QStringLiteral("/nonexistent.vrc3")});
    const uint32_t reader = FOURCC("Read");
    // The percentage travels as text: "37%" in the indexing message has to end up as the number 37
    // in the channel's information, while the message itself is still handed on.
    source.OnNotification(
        3, messageNotify(reader, kReaderLevel, mk::kMsgWarning, mk::kMsgIndexing, "37%", "a.vrc3"));
    auto tray = source.TakeTray();
    EXPECT_EQ(tray.messages.size(), 1u);
    ASSERT_EQ(tray.info.count(3), 1u);
    EXPECT_EQ(tray.info[3].progress, 37);
    // The reader's clearing ends the indexing.
    source.OnNotification(3, messageNotify(reader, kReaderLevel, mk::kMsgClear, 0));
    // One message, not two: taking a tray also empties it, so the warning handed over before does
    // not come back with the clearing.
    tray = source.TakeTray();
    EXPECT_EQ(tray.messages.size(), 1u);
    // The key is asserted before it is read, since operator[] makes an entry for a missing key,
    // and a default progress could then pass for the reset one.
    ASSERT_EQ(tray.info.count(3), 1u);
    EXPECT_EQ(tray.info[3].progress, 0);
}

// An answer is a fixed head followed directly by its cells, one byte each, so the block is
// allocated one byte larger than TActivityGist for a count of 1.
TEST(ControllerTray, ActivityAnswersWaitBoundedTheNewestKept)
{
    cControllerSource source(TEngineSourceKey{QStringLiteral("file"), QStringLiteral("/nonexistent.vrc3")});
    // Five more than the tray holds. The size alone would also be right if the late answers were
    // thrown away, so the last entry is compared with the last one sent.
    const size_t sent = cControllerSource::kTrayActivity + 5;
    for (size_t i = 0; i < sent; ++i) {
        cNotifyBlock<TActivityGist> block(nullptr, uint32_t(sizeof(TActivityGist) + 1));
        TActivityGist head;
        head.from = i;
        head.to = i + 10;
        head.count = 1;
        std::memcpy(block.GetData(), &head, sizeof head);
        // The cell is the index cut to a byte. The expectation cuts sent - 1 the same way, so the
        // test holds even when the bound is above 255.
        static_cast<uint8_t*>(block.GetData())[sizeof head] = uint8_t(i);
        source.OnNotification(0, block);
    }
    const auto tray = source.TakeTray();
    ASSERT_EQ(tray.activity.size(), cControllerSource::kTrayActivity);
    EXPECT_EQ(tray.activity.back().gist.fromMs, sent - 1);
    EXPECT_EQ(tray.activity.back().gist.cells, (QList<uchar>{uchar(sent - 1)}));
    EXPECT_TRUE(tray.messages.empty()) << "an answer is no message";
    EXPECT_TRUE(tray.infoChanged.empty());
}

// Both events lie in stream 250, at 1500 and 4500 ms of a 9-second recording. The event test opens
// its channel with the same number and plays past 8000 ms, so these values have to change
// together.
QString eventsArchive(QString& error)
{
    return archive(QStringLiteral("passing-events.vrc3"),
                   {QStringLiteral("--video"), QStringLiteral("0:mpeg4:96x64:25"), QStringLiteral("--event"),
                    QStringLiteral("250:1500:door open"), QStringLiteral("--event"),
                    QStringLiteral("250:4500:door closed"), QStringLiteral("--duration"),
                    QStringLiteral("9000")},
                   error);
}

class InfoWhilePlaying : public ::testing::Test
{
protected:
    // The engine is made only once the archive exists. A skip in SetUp keeps the test body from
    // running, so the tests may use the engine without checking it.
    void SetUp() override
    {
        QString error;
        file = eventsArchive(error);
        if (file.isEmpty())
            GTEST_SKIP() << error.toStdString();
        engine = std::make_unique<cControllerFixture>();
    }

    // The pictures are cleared after the pause and before the seek. Otherwise one left from
    // earlier play would satisfy the wait at once, and the caller would go on before the new
    // position had brought anything.
    void PausedAt(int64_t offsetMs)
    {
        engine->SetSpeed(0);
        engine->ClearPictures();
        engine->SetPosition(kArchiveStart + offsetMs);
        ASSERT_TRUE(engine->WaitForPictures([](const auto& seen) { return !seen.empty(); }));
    }

    QString file;
    std::unique_ptr<cControllerFixture> engine;
};

TEST_F(InfoWhilePlaying, TheChunksFinishTagsGiveTheBitRate)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    ASSERT_TRUE(engine->Add(QStringLiteral("info"), file, 0));
    PausedAt(500);
    // Speed code 5 runs at eight times the normal rate, so the 8.5 seconds left after the pause
    // pass in a little over one second of wall time.
    engine->SetSpeed(5);
    ASSERT_TRUE(engine->WaitFor([&] {
        for (const ChannelInfo& i : engine->Infos())
            if (i.bitRate > 0)
                return true;
        return false;
    }));
    engine->SetSpeed(0);
}

TEST_F(InfoWhilePlaying, ListedEventsThePlayPassesComeOnceForTheScreen)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    ASSERT_TRUE(engine->Add(QStringLiteral("event"), file, 0, QStringLiteral("250")));
    PausedAt(200);
    // The listed events, wherever the reader places them in the recording.
    VRCEventList listed;
    // Each poll walks the collected lists from their start, so the contains check keeps an event
    // from being counted twice. Without it a single event could reach the size of 2 by itself.
    ASSERT_TRUE(engine->WaitFor([&] {
        for (const VRCEventList& list : engine->Events())
            for (const auto& pair : list)
                if (pair.first == channelnotes::kEventListed && !listed.contains(pair))
                    listed.append(pair);
        return listed.size() >= 2;
    }));
    // The start is read while paused and the end after the play was stopped, so that the events
    // expected on screen follow from the positions really reached rather than from the requested
    // ones.
    const int64_t from = engine->Position();
    engine->SetSpeed(5);
    ASSERT_TRUE(engine->WaitFor([&] { return engine->Position() >= kArchiveStart + 8000; }));
    engine->SetSpeed(0);
    const int64_t to = engine->Position();
    // A jump back over them shows nothing.
    PausedAt(200);

    int expected = 0;
    for (const auto& [mark, event] : listed) {
        const int64_t t = event.time.toMSecsSinceEpoch();
        // The way is open at its start and closed at its end: an event exactly at the starting
        // position was not passed, one exactly at the end was. With events at 1500 and 4500 ms and
        // a play from 200 to beyond 8000, both count.
        if (t <= from || t > to)
            continue;
        ++expected;
        int shown = 0;
        for (const VRCEventList& list : engine->Events())
            for (const auto& [m, e] : list)
                if (m == channelnotes::kEventOnScreen && e == event)
                    ++shown;
        // Zero would mean that the play missed the event, two that it was repeated, for example by
        // the jump back to 200 ms made just before.
        EXPECT_EQ(shown, 1) << event.text.toStdString();
    }
    EXPECT_GE(expected, 1) << "no listed event lay on the way";
    // The loop above looks only for listed events on the way. This total also catches marks for
    // events that were not listed or that lay outside the way played.
    int onScreen = 0;
    for (const VRCEventList& list : engine->Events())
        for (const auto& [m, e] : list)
            onScreen += m == channelnotes::kEventOnScreen;
    EXPECT_EQ(onScreen, expected);
}

// A camera whose pixels are wider than high (64:45, as PAL's 4:3 pictures stored 704 wide).
QString wideArchive(QString& error)
{
    const QString name = QStringLiteral("wide-pixels.vrc3");
    const QString es = ovtest::tempDir() + QStringLiteral("/wide-pixels.m4v");
    // The elementary stream is made once and then reused by name, so ffmpeg is needed only when
    // the file is absent. A change to the command below has no effect while an older file is still
    // there.
    if (!QFile::exists(es)) {
        if (!ovtest::haveTool(QStringLiteral("ffmpeg"))) {
            error = QStringLiteral("ffmpeg is needed to make the test archives");
            return {};
        }
        // 50 frames at 25 a second make two seconds, enough for the position at 500 ms that the
        // test asks for. The setsar filter changes only the stated pixel shape; the picture stays
        // 96x64.
        const auto r = ovtest::run(QStringLiteral("ffmpeg"),
                                   {"-nostdin",  "-v",      "error", "-y",
                                    "-f",        "lavfi",   "-i",    "testsrc2=size=96x64:rate=25",
                                    "-frames:v", "50",      "-vf",   "setsar=64/45",
                                    "-pix_fmt",  "yuv420p", "-c:v",  "mpeg4",
                                    "-g",        "25",      "-bf",   "0",
                                    "-f",        "m4v",     es});
        if (r.exitCode != 0) {
            error = QString::fromUtf8(r.err);
            return {};
        }
    }
    return archive(name, {QStringLiteral("--video-es"), QStringLiteral("0:mpeg4:") + es}, error);
}

TEST(InfoOfPictures, ThePicturesPixelAspectReachesTheInformation)
{
    QString error;
    const QString file = wideArchive(error);
    if (file.isEmpty())
        GTEST_SKIP() << error.toStdString();
    cControllerFixture engine;
    ASSERT_TRUE(engine.Add(QStringLiteral("video"), file, 0));
    ASSERT_TRUE(engine.Add(QStringLiteral("info"), file, 0));
    engine.SetSpeed(0);
    engine.SetPosition(kArchiveStart + 500);
    // Information may arrive before a picture has told its aspect, so the wait is for a scale
    // other than 1.0 and not merely for the first information.
    ASSERT_TRUE(engine.WaitFor([&] {
        for (const ChannelInfo& i : engine.Infos())
            if (i.horizontalScale != 1.0)
                return true;
        return false;
    }));
    // The whole ratio goes into the horizontal scale, 64 / 45 or about 1.422, and the vertical one
    // stays at 1.
    EXPECT_NEAR(engine.Infos().back().horizontalScale, 64.0 / 45.0, 1e-9);
    EXPECT_DOUBLE_EQ(engine.Infos().back().verticalScale, 1.0);
}

} // namespace
