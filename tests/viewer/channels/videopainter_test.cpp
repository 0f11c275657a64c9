// The video painter: the frame fitted into the window, the message looks and the placeholder, the
// event highlight, the motion mask and the mouse zoom.
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/render/recordingengine.h"
#include "tests/render/scopedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/dspcollector.h"
#include "viewer/channels/dspeventchannel.h"
#include "viewer/channels/dspinfochannel.h"
#include "viewer/channels/dspvideochannel.h"
#include "viewer/channels/videopainter.h"
#include "settings/ovsettings.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QWheelEvent>

#include <atomic>

namespace {

// The time of the fake clock in milliseconds after kDay. SetUp installs a lambda that reads it, so
// a test ages a highlight to the exact millisecond by writing here, with no sleeping. Being
// atomic, it may be read from a thread other than the test's.
std::atomic<qint64> gNowMs{0};
const QDateTime kDay(QDate(2024, 6, 1), QTime(0, 0));

// Builds the whole path to the painter: the scripted channels send, engine.flush() lets the
// display channels receive, and painter.prepare() picks up what they hold. A test that sends
// something must therefore call prepare() before it looks at the painter's state or draws.
class VideoPainterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Noon, 43,200,000 ms, which leaves twelve hours on either side before a test that adds to
        // the time crosses midnight.
        gNowMs = 12 * 3600 * 1000;
        DspEventChannel::setClock([] { return kDay.addMSecs(gNowMs.load()); });
        video = qobject_cast<DspVideoChannel*>(make(QStringLiteral("video")));
        events = qobject_cast<DspEventChannel*>(make(QStringLiteral("event")));
        info = qobject_cast<DspInfoChannel*>(make(QStringLiteral("info")));
        ASSERT_TRUE(video && events && info);
        ScriptedController* c = engine.controller();
        camera = c->channelAs<ScriptedVideoChannel>(Channel::Video);
        eventSource = c->channelAs<ScriptedChannel>(Channel::Event);
        infoSource = c->channelAs<ScriptedChannel>(Channel::Information);
        painter.setChannel(video);
        painter.setEventChannel(events);
        painter.setInfoChannel(info);
        painter.setGeometry(QRect(0, 0, 320, 240));
    }
    // Runs even when an assertion in SetUp failed, so any of the three channels may still be null.
    // The clock is replaced last because setClock is static: the lambda would otherwise stay in
    // force for later tests.
    void TearDown() override
    {
        for (DspChannel* c : {static_cast<DspChannel*>(video), static_cast<DspChannel*>(events),
                              static_cast<DspChannel*>(info)})
            if (c)
                DspCollector::instance()->deleteChannel(c);
        engine.flush();
        DspEventChannel::setClock({});
    }
    // The element carries nothing but its type. SetUp casts the result, and a type that yields
    // another class, or no channel, becomes null there and is caught by its ASSERT_TRUE.
    DspChannel* make(const QString& type)
    {
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("Channel"));
        e.setAttribute(QStringLiteral("type"), type);
        return DspCollector::instance()->createChannel(e);
    }
    // One solid colour over the whole frame lets a test compare single pixels exactly, wherever
    // scaling has put them.
    void sendFrame(int w, int h, QColor colour = QColor(0, 128, 0))
    {
        QImage frame(w, h, QImage::Format_RGB32);
        frame.fill(colour);
        camera->sendPicture(frame);
        engine.flush();
    }
    // The event has no time of its own, so the highlight's age in these tests can come only from
    // the fake clock at arrival.
    void sendEvent(int channel)
    {
        VRCEventList batch{{1, VRCEvent{channel, QStringLiteral("e"), QDateTime()}}};
        eventSource->sendEvents(batch);
        engine.flush();
    }
    // Hands the event straight to the painter, with no window or event loop. A delta of 120 is one
    // notch of an ordinary wheel.
    void wheel(QPointF at, int delta)
    {
        QWheelEvent e(at, at, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        painter.event(&e);
    }

    // Members are destroyed in reverse order, so the painter goes first, then the scoped drawing
    // engine, then qt and the scripted engine. Keep the painter below what it draws with.
    ScriptedEngine engine;
    cQTEngine qt;
    ScopedEngine current{&qt};
    VideoPainter painter;
    DspVideoChannel* video = nullptr;
    DspEventChannel* events = nullptr;
    DspInfoChannel* info = nullptr;
    ScriptedVideoChannel* camera = nullptr;
    ScriptedChannel* eventSource = nullptr;
    ScriptedChannel* infoSource = nullptr;
};

// Draws over a grey page, so whatever the painter leaves uncovered shows up grey. The copy() gives
// the result pixels of its own before the page is destroyed. A page that can't be opened yields a
// null image. The file is for looking at; the tests compare the returned image.
QImage shoot(cQTEngine& qt, VideoPainter& painter, const QString& name)
{
    cDrawImg page;
    page.resize(320, 240);
    if (!page.beginUpdate())
        return {};
    page.fillRect(page.rect(), Qt::darkGray);
    painter.draw(&page);
    page.endUpdate();
    const QImage shot = qt.QImagefromDrawImage(&page).copy();
    QDir().mkpath(QStringLiteral(VIEWER_SCREENSHOT_DIR));
    shot.save(QStringLiteral(VIEWER_SCREENSHOT_DIR "/") + name);
    return shot;
}

} // namespace

// Two hexadecimal digits make a byte, and cells follow row after row with no padding. "a5" has
// bits 0, 2, 5 and 7 set, hence four runs. In the 5 by 2 case "ff03" sets bits 0 to 9 in one
// stretch, which is still cut into two runs, as a run ends with its row.
TEST(VideoPainterMask, CellsAreRunsOfSetBitsLeastSignificantFirst)
{
    const struct
    {
        int w, h;
        const char* text;
        QList<QRect> runs;
    } cases[] = {
        {4, 2, "01", {QRect(0, 0, 1, 1)}},
        {4, 2, "f0", {QRect(0, 1, 4, 1)}},
        {8, 1, "a5", {QRect(0, 0, 1, 1), QRect(2, 0, 1, 1), QRect(5, 0, 1, 1), QRect(7, 0, 1, 1)}},
        {5, 2, "ff03", {QRect(0, 0, 5, 1), QRect(0, 1, 5, 1)}},
        {4, 2, "001", {}},  // wrong length
        {4, 2, "zz", {}},   // not hexadecimal
        {-1, -1, "", {}},   // no mask
        {100000, 100000, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VideoPainter::maskRuns(c.w, c.h, QString::fromLatin1(c.text)), c.runs);
    }
}

TEST_F(VideoPainterTest, FrameIsFittedIntoTheWindowKeepingItsAspect)
{
    // The width limits: 320 / 200 is 1.6, so the height becomes 160 and (240 - 160) / 2 leaves 40
    // above. The zoom stays in frame pixels, not window pixels.
    sendFrame(200, 100);
    painter.prepare();
    EXPECT_EQ(painter.target(), QRect(0, 40, 320, 160));
    EXPECT_EQ(painter.videoFrameSize(), QSize(320, 160));
    EXPECT_EQ(painter.zoom(), QRectF(0, 0, 200, 100));
    // A pixel aspect from the information channel widens the frame.
    ChannelInfo record;
    // Doubling the width makes the 80 by 120 frame count as 160 by 120, which has the window's own
    // 4:3 shape and fills it without bars.
    record.horizontalScale = 2.0;
    infoSource->sendInfo(record);
    sendFrame(80, 120);
    painter.prepare();
    EXPECT_EQ(painter.target(), QRect(0, 0, 320, 240));
    const QImage shot = shoot(qt, painter, QStringLiteral("video_frame.png"));
    EXPECT_EQ(shot.pixelColor(160, 120), QColor(0, 128, 0));
}

TEST_F(VideoPainterTest, MessagesPlaceholderAndLooks)
{
    painter.prepare();
    // Notes drawing calls instead of making pixels. Its scope closes with the inner block, before
    // shoot() draws through qt.
    RecordingEngine recording;
    {
        ScopedEngine drawing(&recording);
        cDrawImg page;
        painter.draw(&page);
    }
    // Neither frames nor a message: background and "Not Assigned".
    ASSERT_EQ(recording.calls.size(), 2) << recording.calls.join('\n').toStdString();

    camera->sendMessage(1, 3, QStringLiteral("No signal"), QStringLiteral("camera 2"));
    engine.flush();
    painter.prepare();
    const QImage alarm = shoot(qt, painter, QStringLiteral("video_message.png"));
    // Red look: the gradient runs from black at the edge to red in the middle.
    int red = 0, green = 0;
    for (int y = 50; y < 70; ++y)
        for (int x = 150; x < 170; ++x) {
            red += alarm.pixelColor(x, y).red();
            green += alarm.pixelColor(x, y).green();
        }
    // Sums over 20 by 20 pixels, so the margin of 400 * 20 asks that red exceed twice the green by
    // more than 20 levels on average.
    EXPECT_GT(red, 2 * green + 400 * 20);
    EXPECT_EQ(painter.videoFrameSize(), QSize(-1, -1));
}

TEST_F(VideoPainterTest, HighlightTakesTheLatestArrivalAndEndsAfterASecond)
{
    sendFrame(160, 120);
    painter.prepare();
    EXPECT_FALSE(painter.activeHighlight().isValid());
    sendEvent(254);
    painter.prepare();
    EXPECT_EQ(painter.activeHighlight(), QColor(255, 255, 0, 96));
    // The same arrival time on channel 255 does not replace the sensor colour.
    sendEvent(255);
    painter.prepare();
    EXPECT_EQ(painter.activeHighlight(), QColor(255, 255, 0, 96));
    gNowMs += 100;
    sendEvent(255);
    painter.prepare();
    EXPECT_EQ(painter.activeHighlight(), QColor(255, 0, 0, 128));
    // No prepare() from here on: activeHighlight() compares with the clock at each call. At 999 ms
    // the colour still holds, at 1000 ms it is gone.
    gNowMs += 999;
    EXPECT_TRUE(painter.activeHighlight().isValid());
    gNowMs += 1;
    EXPECT_FALSE(painter.activeHighlight().isValid());
}

TEST_F(VideoPainterTest, HighlightComparesWholeDatesAcrossMidnight)
{
    sendFrame(160, 120);
    gNowMs = 500; // 00:00:00.500 on the first day
    sendEvent(3);
    painter.prepare();
    EXPECT_EQ(painter.activeHighlight(), QColor(255, 255, 255, 96));
    // By time of day alone the event would lie 300 ms in the future; by full date it is 86,399,700
    // ms old.
    gNowMs = 24 * 3600 * 1000 + 200; // the same time of day on the next one
    EXPECT_FALSE(painter.activeHighlight().isValid());
}

TEST_F(VideoPainterTest, WheelZoomsAroundTheCursorAndNeverBeyondTheFrame)
{
    sendFrame(320, 240);
    painter.prepare();
    wheel(QPointF(80, 60), 120);
    const QRectF zoomed = painter.zoom();
    // One notch divides the width by 1.04, giving about 307.69, so the left edge moves to 80 -
    // 76.92, about 3.08. A hundred more notches would compound to some 52 times, far past the
    // limit tested below.
    EXPECT_NEAR(zoomed.width(), 320 / 1.04, 1e-9);
    // The point under the cursor stays: a quarter of the way in.
    EXPECT_NEAR(zoomed.left() + 0.25 * zoomed.width(), 80.0, 1e-9);
    for (int i = 0; i < 100; ++i)
        wheel(QPointF(160, 120), 120);
    EXPECT_NEAR(painter.zoom().width(), 32.0, 1e-9); // ten times at most
    // Zooming out past the frame shows the whole frame, put back inside it by the next prepare.
    wheel(QPointF(100, 120), -100000);
    EXPECT_EQ(painter.zoom().size(), QSizeF(320, 240));
    painter.prepare();
    EXPECT_EQ(painter.zoom(), QRectF(0, 0, 320, 240));
}

TEST_F(VideoPainterTest, DraggingPansTheZoomAcrossTheWindow)
{
    sendFrame(320, 240);
    painter.prepare();
    wheel(QPointF(160, 120), 120 * 10); // about 1.5 times
    const QRectF before = painter.zoom();
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, at, at, button, held, Qt::NoModifier);
        painter.event(&e);
    };
    mouse(QEvent::MouseButtonPress, QPointF(200, 100), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(180, 90), Qt::NoButton, Qt::LeftButton);
    // Moving the mouse left and up by 20 and 10 window pixels shows what lay right and below.
    EXPECT_NEAR(painter.zoom().left(), before.left() + 20 * before.width() / 320, 1e-9);
    EXPECT_NEAR(painter.zoom().top(), before.top() + 10 * before.height() / 240, 1e-9);
    mouse(QEvent::MouseButtonRelease, QPointF(180, 90), Qt::LeftButton, Qt::NoButton);
    const QRectF after = painter.zoom();
    // With the button released, a move must leave the zoom alone.
    mouse(QEvent::MouseMove, QPointF(100, 50), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(painter.zoom(), after);
}

TEST_F(VideoPainterTest, MotionMaskShadesItsCells)
{
    OVSettings::setShowSubtitle(QStringLiteral("MotionDetectorMask"), true);
    // The setting is changed first, then the painter is told to read its configuration again.
    painter.reconfig();
    ChannelInfo record;
    record.maskWidth = 4;
    record.maskHeight = 2;
    record.mask = QStringLiteral("01");
    infoSource->sendInfo(record);
    sendFrame(320, 240, QColor(200, 200, 200));
    painter.prepare();
    EXPECT_EQ(painter.maskCells(), QList<QRect>({QRect(0, 0, 1, 1)}));
    const QImage shot = shoot(qt, painter, QStringLiteral("video_mask.png"));
    // Four columns and two rows over 320 by 240 make cells of 80 by 120 pixels, so this point lies
    // in the marked cell, the next in column 1 and the last in row 1.
    EXPECT_LT(shot.pixelColor(40, 60).red(), 200); // shaded: column 0, row 0
    EXPECT_EQ(shot.pixelColor(120, 60), QColor(200, 200, 200));
    EXPECT_EQ(shot.pixelColor(40, 180), QColor(200, 200, 200));
}
