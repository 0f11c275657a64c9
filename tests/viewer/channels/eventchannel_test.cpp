// Events: those for the screen stay a few seconds by channel, the others make the window's list,
// and the painter stacks the screen lines from the bottom, newest lowest.
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/render/recordingengine.h"
#include "tests/render/scopedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/dspcollector.h"
#include "viewer/channels/dspeventchannel.h"
#include "viewer/channels/eventpainter.h"
#include "render/image/drawpaintermarkup.h"
#include "settings/ovsettings.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace {

// The moment at which the test clock stands at 0. Arrival times count from here, while the events
// carry their own time of 11:00 UTC.
const QDateTime kStart(QDate(2024, 6, 1), QTime(12, 0));

// The channels' clock, moved by the test.
std::atomic<qint64> gNowMs{0};

// The same arguments give an equal event, so a test can build an event again to look up its line
// image instead of keeping the one it sent.
VRCEvent event(int channel, const QString& text, int second = 0)
{
    return VRCEvent{channel, text, QDateTime(QDate(2024, 6, 1), QTime(11, 0, second), Qt::UTC)};
}

// An event channel on a clock the test moves by hand, so that the show times are checked to the
// millisecond without waiting. The clock value is atomic because the test moves it while the
// engine thread may read it.
class EventChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gNowMs = 0;
        // Installed before the channel is made. The clock is shared by all event channels, so
        // TearDown() has to take it out again.
        DspEventChannel::setClock([] { return kStart.addMSecs(gNowMs.load()); });
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("Channel"));
        e.setAttribute(QStringLiteral("type"), QStringLiteral("event"));
        events = qobject_cast<DspEventChannel*>(DspCollector::instance()->createChannel(e));
        ASSERT_NE(events, nullptr);
        scripted = engine.controller()->channelAs<ScriptedChannel>(Channel::Event);
        ASSERT_NE(scripted, nullptr);
    }
    void TearDown() override
    {
        if (events)
            DspCollector::instance()->deleteChannel(events);
        // The channel is deleted in the engine thread. Waiting for that here keeps it from still
        // being around when the clock is replaced.
        engine.flush();
        DspEventChannel::setClock({});
    }

    // After this returns the batch has been handled, so the tests can read the channel directly.
    void send(const VRCEventList& batch)
    {
        scripted->sendEvents(batch);
        engine.flush();
    }
    // Asks the channel afresh each time. Expiry shows up in this reading when the clock has moved,
    // without a new event being sent.
    QStringList onScreen()
    {
        QStringList texts;
        for (const VRCEvent& e : events->data().value<EventMap>())
            texts << e.text;
        return texts;
    }

    ScriptedEngine engine;
    DspEventChannel* events = nullptr;
    ScriptedChannel* scripted = nullptr;
};

} // namespace

// The first number of an entry sends it to the screen when it is 0. Channel 255 stays for 5
// seconds, 254 and 3 for 3 seconds. The end is exclusive: at 2999 ms all three are shown, at 3000
// ms only "system" is left.
TEST_F(EventChannelTest, ScreenEventsStayForTheirChannelsShowTime)
{
    send({{0, event(255, "system")}, {0, event(254, "sensor")}, {0, event(3, "camera")}});
    // Every event of the batch is kept, though they share their arrival time.
    EXPECT_EQ(onScreen(), QStringList({"system", "sensor", "camera"}));
    gNowMs = 2999;
    EXPECT_EQ(onScreen().size(), 3);
    gNowMs = 3000;
    EXPECT_EQ(onScreen(), QStringList({"system"}));
    gNowMs = 4999;
    EXPECT_EQ(onScreen(), QStringList({"system"}));
    gNowMs = 5000;
    EXPECT_TRUE(onScreen().isEmpty());
}

TEST(EventChannelSettings, ShowTimesComeFromTheSettings)
{
    // Set before the channel is built. The entry for 0 serves the camera on channel 1, which goes
    // after 1 second; 255 has its own entry of 2 seconds.
    OVSettings::setEventShowTime(0, 1);
    OVSettings::setEventShowTime(255, 2);
    gNowMs = 0;
    DspEventChannel::setClock([] { return kStart.addMSecs(gNowMs.load()); });
    {
        // No engine thread here: source and channel live in this thread, so data() can be read
        // right after sending. The channel is declared second and is therefore destroyed before
        // its source.
        ScriptedChannel source(Channel::Event);
        DspEventChannel events(&source);
        source.sendEvents({{0, event(1, "camera")}, {0, event(255, "system")}});
        gNowMs = 1000;
        EXPECT_EQ(events.data().value<EventMap>().size(), 1);
        gNowMs = 2000;
        EXPECT_TRUE(events.data().value<EventMap>().isEmpty());
    }
    DspEventChannel::setClock({});
    // Puts back 3 and 5 seconds, the times the other tests in this program count on.
    OVSettings::setEventShowTime(0, 3);
    OVSettings::setEventShowTime(255, 5);
}

// Entries with a first number other than 0 go to the list and not to the screen. The last entry of
// the batch becomes lastEvent(): its arrival time, then its text and channel.
TEST_F(EventChannelTest, ListEventsAreKeptAndEveryBatchIsTold)
{
    QSignalSpy added(events, &DspEventChannel::eventsAdded);
    const VRCEventList batch{{1, event(5, "door", 1)}, {2, event(254, "alarm", 2)}};
    send(batch);
    EXPECT_TRUE(onScreen().isEmpty());
    EXPECT_EQ(events->events(), batch);
    const DspEventChannel::LastEvent last = events->lastEvent();
    EXPECT_EQ(last.first, kStart);
    EXPECT_EQ(last.second.first, QStringLiteral("alarm"));
    EXPECT_EQ(last.second.second, 254);
    // The channel's own state is there after the flush, but the signal may come later and is
    // waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.count() == 1; }, ovtest::kPatienceMs));
    EXPECT_EQ(added.at(0).at(0).value<VRCEventList>(), batch);

    // An empty batch tells nothing and changes nothing.
    gNowMs = 1000;
    send({});
    engine.flush();
    // Lets a signal queued by mistake arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(added.count(), 1);
    // The clock had moved on by a second, so an update made by the empty batch would show here.
    EXPECT_EQ(events->lastEvent().first, kStart);
    EXPECT_EQ(events->events().size(), 2);
}

// Checks the painter through the drawing calls it makes: the recording engine stands in for a real
// one and notes each call as text.
TEST_F(EventChannelTest, PainterStacksLinesFromTheBottomNewestLowest)
{
    RecordingEngine recording;
    ScopedEngine current(&recording);
    EventPainter painter;
    painter.setGeometry(QRect(0, 0, 320, 240));
    painter.setChannel(events);
    send({{0, event(3, "older")}});
    // The second event arrives half a second later, which fixes the order of the lines and lets
    // the first expire alone further down.
    gNowMs = 500;
    send({{0, event(255, "newer")}});
    painter.prepare();
    ASSERT_EQ(painter.shownEvents().size(), 2);
    ASSERT_NE(painter.lineImage(event(3, "older")), nullptr);
    EXPECT_EQ(painter.lineImage(event(3, "older"))->size(), QSize(320, EventPainter::kLineHeight));

    // Preparing the lines may have been recorded too; after this only the calls of draw() are
    // counted.
    recording.calls.clear();
    cDrawImg page;
    painter.draw(&page);
    // Lane 4 grows upward from the bottom: 24 rows of margin, then the newest line, then the older.
    const QRect newest = cDrawPainterMarkup(QRect(0, 0, 320, 240)).allocateFrom(4, 24 + 16);
    // One call for each line, the newest first. Of the 24 + 16 = 40 rows allocated, the expected
    // rectangle takes the upper 16, which leaves the 24 rows of margin below the text.
    ASSERT_EQ(recording.calls.size(), 2) << recording.calls.join('\n').toStdString();
    EXPECT_TRUE(recording.calls.at(0).startsWith(QStringLiteral("drawImage img ") +
                                                 RecordingEngine::str(QRect(newest.left(), newest.top(), newest.width(), 16))))
        << recording.calls.at(0).toStdString();

    // The older line expires and loses its image; with no channel every line is forgotten.
    gNowMs = 3000;
    // "older" arrived at 0 on channel 3 and ends at 3000 ms. "newer" arrived at 500 on channel 255
    // and would stay until 5500, so it is the one left.
    painter.prepare();
    EXPECT_EQ(painter.shownEvents().size(), 1);
    EXPECT_EQ(painter.lineImage(event(3, "older")), nullptr);
    painter.setChannel(nullptr);
    // Drawn without a prepare() in between: a painter that has lost its channel must not show
    // lines left from before.
    painter.draw(&page);
    EXPECT_TRUE(painter.shownEvents().isEmpty());
    EXPECT_EQ(painter.lineImage(event(255, "newer")), nullptr);
}
