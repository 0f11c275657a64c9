// Painters: they follow their channel until it is destroyed, fetch its data across threads when
// they prepare a repaint, and keep single lines of text rendered once.
#include "tests/viewer/channels/probemakers.h"
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/render/handatlas.h"
#include "tests/render/recordingengine.h"
#include "tests/render/scopedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/dspcollector.h"
#include "render/image/drawpaintermarkup.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QTest>

namespace {

// A painter whose text caches a test drives directly.
class TextPainter : public Painter
{
public:
    // Left empty because the tests call drawText() and drawCache() themselves, so what gets drawn
    // comes from those calls.
    void draw(cDrawImg*) override {}
    using Painter::drawCache;
    using Painter::drawText;
};

// Letters "A" and "B", 4 and 6 pixels wide, 10 high, with a border of 1.
HandAtlas& atlas()
{
    // Built on the first call and shared by the later tests. Being static, it outlives the
    // painters that are handed its address. The pure red of "A" is what the caption test looks for
    // in the picture.
    static HandAtlas a({{'A', 4, 10, qRgb(255, 0, 0)}, {'B', 6, 10, qRgb(0, 0, 255)}}, 1);
    return a;
}

int count(const QStringList& calls, const QString& prefix)
{
    // Matching on the start of an entry counts calls of one kind whatever their arguments are.
    return int(std::count_if(calls.begin(), calls.end(), [&](const QString& c) { return c.startsWith(prefix); }));
}

class PainterOnEngine : public ::testing::Test
{
protected:
    // Gives null when the collector made another kind of channel, so callers check the result.
    // They also hand the channel back to the collector with deleteChannel().
    ProbeChannel* makeChannel()
    {
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("Channel"));
        e.setAttribute(QStringLiteral("type"), QStringLiteral("video"));
        return qobject_cast<ProbeChannel*>(DspCollector::instance()->createChannel(e));
    }

    // Declared before the engine, so the makers are in place before it starts and remain until it
    // is gone.
    ProbeMakers makers;
    ScriptedEngine engine;
};

} // namespace

TEST_F(PainterOnEngine, LinkIsClearedOnceTheChannelIsDestroyed)
{
    ProbeChannel* first = makeChannel();
    ProbeChannel* second = makeChannel();
    ASSERT_TRUE(first && second);
    ProbePainter painter;
    painter.setChannel(first);
    painter.setChannel(second);
    // The channel it no longer follows goes: the link stays.
    DspCollector::instance()->deleteChannel(first);
    // Anything still queued about the first channel's end is delivered before the check; otherwise
    // the link could look intact merely because the news had not arrived.
    engine.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(painter.channel(), second);
    DspCollector::instance()->deleteChannel(second);
    // The link is cleared some time after deleteChannel(), so the test keeps the event loop
    // running until it is, or until the patience runs out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return painter.channel() == nullptr; }, ovtest::kPatienceMs));
}

TEST_F(PainterOnEngine, PicturesAndMessagesReachThePainterWhenItPrepares)
{
    ProbeChannel* channel = makeChannel();
    ASSERT_NE(channel, nullptr);
    auto* scripted = engine.controller()->channelAs<ScriptedVideoChannel>(Channel::Video);
    ASSERT_NE(scripted, nullptr);
    ProbePainter painter;
    painter.setChannel(channel);
    painter.fontMap = &atlas();
    // Covers x 10 to 73 and y 10 to 57. The 96 by 72 page below is larger, which leaves a border
    // where nothing may be drawn.
    painter.setGeometry(QRect(10, 10, 64, 48));

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    scripted->sendPicture(picture);
    scripted->sendMessage(1, 2, QStringLiteral("ABBA"));
    engine.flush();
    cQTEngine qt;
    ScopedEngine current(&qt);
    // The picture and message have reached the channel by now; this call fetches them into the
    // painter, so the checks on both come after it.
    painter.prepare();
    EXPECT_EQ(painter.picture(), picture);
    EXPECT_EQ(painter.message().caption, QStringLiteral("ABBA"));

    cDrawImg page;
    page.resize(96, 72);
    ASSERT_TRUE(page.beginUpdate());
    page.fillRect(page.rect(), Qt::black);
    painter.draw(&page);
    page.endUpdate();
    const QImage shot = qt.QImagefromDrawImage(&page).copy();
    QDir().mkpath(QStringLiteral(VIEWER_SCREENSHOT_DIR));
    shot.save(QStringLiteral(VIEWER_SCREENSHOT_DIR "/painter_picture_and_caption.png"));
    EXPECT_EQ(shot.pixelColor(70, 55), QColor(0, 160, 0)); // the picture, below the caption
    // The caption's letters on the top strip of the area.
    int red = 0;
    // Twenty rows over the full width of the area. The picture is green and the page black, so a
    // pure red pixel can come from an "A" alone; blended edge pixels do not match and are not
    // needed.
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 74; ++x)
            red += shot.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
    EXPECT_GT(red, 0);
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::black));   // outside the painter's area

    DspCollector::instance()->deleteChannel(channel);
}

TEST(PainterText, SameTextIsRenderedOnce)
{
    RecordingEngine recording;
    ScopedEngine current(&recording);
    TextPainter painter;
    Painter::textCache cache;
    cache.rowHeight = 15;
    painter.drawText(cache, QStringLiteral("AB"), &atlas());
    painter.drawText(cache, QStringLiteral("AB"), &atlas());
    EXPECT_EQ(count(recording.calls, QStringLiteral("drawText")), 1);
    // The second call did not even open the image for drawing.
    EXPECT_EQ(count(recording.calls, QStringLiteral("beginUpdate")), 1);
    // "BA" measures the same 14 by 10 as "AB", so it is the changed text and not a changed size
    // that causes the new rendering.
    painter.drawText(cache, QStringLiteral("BA"), &atlas());
    EXPECT_EQ(count(recording.calls, QStringLiteral("drawText")), 2);
}

TEST(PainterText, ImageIsOneAndAHalfTimesTheMeasuredWidthAndFollowsLongerText)
{
    cQTEngine qt;
    ScopedEngine current(&qt);
    TextPainter painter;
    Painter::textCache cache;
    // "AB" measures 1 + 1 + 4 + 1 + 6 + 1 = 14 by 10: wanted 21 by 15, the row height.
    cache.rowHeight = 15;
    painter.drawText(cache, QStringLiteral("AB"), &atlas());
    EXPECT_EQ(cache.image.size(), QSize(21, 15));
    EXPECT_EQ(cache.text, QStringLiteral("AB"));
    // A longer text at the same height gets a wider image instead of being cut off.
    painter.drawText(cache, QStringLiteral("ABBA"), &atlas());
    // Each letter adds its width plus 1, and each end adds 1 more: 5 + 7 + 7 + 5 + 2 = 26, and 26
    // * 1.5 = 39.
    EXPECT_EQ(cache.image.size(), QSize(39, 15)); // 26 by 10, times 1.5
}

TEST(PainterText, DisabledCacheDrawsNothingAndTakesNoStrip)
{
    RecordingEngine recording;
    ScopedEngine current(&recording);
    TextPainter painter;
    Painter::textCache cache;
    cache.rowHeight = 15;
    cache.enabled = false;
    painter.drawText(cache, QStringLiteral("AB"), &atlas());
    cDrawImg page;
    cDrawPainterMarkup markup(QRect(0, 0, 200, 100));
    painter.drawCache(cache, markup, &page);
    EXPECT_TRUE(recording.calls.isEmpty()) << recording.calls.join(QLatin1Char('\n')).toStdString();
    // The text was not stored either, so the cache does not claim to hold a rendering it lacks.
    EXPECT_TRUE(cache.text.isEmpty());
    // Allocating moves the stack on, so a strip taken by drawCache() would have pushed this one
    // down. An untouched markup gives the top to compare with.
    EXPECT_EQ(markup.allocateFrom(0, 15).top(), cDrawPainterMarkup(QRect(0, 0, 200, 100)).allocateFrom(0, 15).top());
}

TEST(PainterText, CacheIsPlacedOnItsStripByAlignment)
{
    const QRect area(0, 0, 200, 100);
    // Taken from a separate markup, so that drawCache() finds its own still unused and gets this
    // same strip.
    const QRect strip = cDrawPainterMarkup(area).allocateFrom(0, 15);
    struct Case
    {
        int alignment;
        QRect expected;
    };
    // "AB" gives an image 21 wide. QRect::right() is the last pixel inside, so starting at right -
    // 20 ends exactly on the edge, and center - 10 leaves ten pixels on either side of the middle
    // one. Without an alignment the image is stretched over the whole strip.
    const Case cases[] = {
        {Qt::AlignLeft, QRect(strip.left(), strip.top(), 21, strip.height())},
        {Qt::AlignRight, QRect(strip.right() - 20, strip.top(), 21, strip.height())},
        {Qt::AlignHCenter, QRect(strip.center().x() - 10, strip.top(), 21, strip.height())},
        {0, strip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        TextPainter painter;
        Painter::textCache cache;
        cache.rowHeight = 15;
        cache.alignment = c.alignment;
        // Rendered before the recording engine becomes current, so the list holds the calls of
        // drawCache() alone.
        painter.drawText(cache, QStringLiteral("AB"), &atlas());
        RecordingEngine recording;
        ScopedEngine current(&recording);
        cDrawImg page;
        // New for each case: a markup used before would give the next strip down instead of the
        // expected one.
        cDrawPainterMarkup markup(area);
        painter.drawCache(cache, markup, &page);
        // A fatal check, because first() must not be called on an empty list.
        ASSERT_EQ(recording.calls.size(), 1);
        // The first rectangle is the target on the page, the second the part of the image used,
        // here the whole 21 by 15.
        EXPECT_EQ(recording.calls.first(),
                  QStringLiteral("drawImage img %1 %2").arg(RecordingEngine::str(c.expected), RecordingEngine::str(QRect(0, 0, 21, 15))));
    }
}
