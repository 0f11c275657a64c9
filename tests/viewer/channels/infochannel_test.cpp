// The information channel and its overlay: the record's numbers as the overlay writes them, the
// source's zone in the time text, and the activity bar and operation icon.
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/render/recordingengine.h"
#include "tests/render/scopedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/dspcollector.h"
#include "viewer/channels/dspinfochannel.h"
#include "viewer/channels/infopainter.h"
#include "settings/ovsettings.h"
#include "render/image/drawpaintermarkup.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>

namespace {

// Sends hand-made records from a scripted source channel to the viewer's information channel, then
// checks the channel's own answers and what an overlay painter makes of them. The fixture gets the
// viewer channel from the collector and its sending counterpart from the engine's controller.
// Records go out through one helper that also flushes the engine, so the checks can read the
// result straight away. The painter tests change the shared subtitle settings first and
// reconfigure the painter afterwards; they use a recording engine to count drawing calls or a Qt
// engine to read pixels.
class InfoChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("Channel"));
        e.setAttribute(QStringLiteral("type"), QStringLiteral("info"));
        info = qobject_cast<DspInfoChannel*>(DspCollector::instance()->createChannel(e));
        // The cast gives null for a channel of another type. A fatal failure in SetUp keeps the
        // test body from running, so the tests use both pointers without checking them.
        ASSERT_NE(info, nullptr);
        scripted = engine.controller()->channelAs<ScriptedChannel>(Channel::Information);
        ASSERT_NE(scripted, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when info may still be
        // null. The engine is a member and so outlives this call.
        if (info)
            DspCollector::instance()->deleteChannel(info);
    }
    void send(const ChannelInfo& record)
    {
        scripted->sendInfo(record);
        engine.flush();
    }

    ScriptedEngine engine;
    DspInfoChannel* info = nullptr;
    ScriptedChannel* scripted = nullptr;
};

void showAll(bool show)
{
    // These settings are not held by a painter, so callers follow this with reconfig() on the
    // painter they test.
    for (const char* name : {"SourceName", "ChannelName", "FrameIndex", "FrameRate", "BitRate", "SourceTime",
                             "Activity", "Operation"})
        OVSettings::setShowSubtitle(QString::fromLatin1(name), show);
}

} // namespace

TEST_F(InfoChannelTest, SourceTimeCarriesTheSourcesZone)
{
    // Rules use the POSIX sign, where the offset is what must be added to local time to reach UTC,
    // so the text shows the opposite sign: "UTC-5" turns 10:05:09 into 15:05:09. In the last rule
    // summer time runs from the last Sunday of March to the last Sunday of October, so 27 July
    // takes the second offset, four hours ahead.
    const struct
    {
        const char* rule;
        QString text;
    } cases[] = {
        {"UTC+3:30", QStringLiteral("UTC-3:30 27/7/2013 6:35:09")},
        {"UTC-5", QStringLiteral("UTC+5 27/7/2013 15:05:09")},
        {"UTC", QStringLiteral("UTC 27/7/2013 10:05:09")},
        {"UTC-3UTC-4,M3.5.0/2,M10.5.0/2", QStringLiteral("UTC+4 27/7/2013 14:05:09")},
    };
    ChannelInfo record;
    record.sourceTime = QDateTime(QDate(2013, 7, 27), QTime(10, 5, 9), Qt::UTC);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        record.timeZone = QString::fromLatin1(c.rule);
        send(record);
        EXPECT_EQ(info->sourceTimeText(), c.text);
    }
    // Conversions read the clock fields as they stand and mark the result UTC.
    const QDateTime local(QDate(2013, 7, 27), QTime(14, 5, 9), Qt::OffsetFromUTC, 7200);
    // The last case's rule is still in force: 14:05:09 less four hours is 10:05:09. Had the
    // value's own offset of 7200 s been honoured, the result would be 12:05:09.
    EXPECT_EQ(info->toUTC(local), QDateTime(QDate(2013, 7, 27), QTime(10, 5, 9), Qt::UTC));
    EXPECT_EQ(info->toLocal(record.sourceTime), QDateTime(QDate(2013, 7, 27), QTime(14, 5, 9), Qt::UTC));
}

TEST_F(InfoChannelTest, TheSameRuleTextIsNotReadAgain)
{
    EXPECT_EQ(info->ruleChanges(), 0);
    ChannelInfo record;
    record.timeZone = QStringLiteral("UTC-5");
    send(record);
    record.counter = 7;
    send(record);
    EXPECT_EQ(info->ruleChanges(), 1);
    // The second record was still stored although its rule was not read again.
    EXPECT_EQ(info->data().value<ChannelInfo>().counter, 7);
    // Before any rule the default one holds.
    record.timeZone.clear();
    // The emptied text differs from the rule held, so it counts as a second change.
    send(record);
    EXPECT_EQ(info->ruleChanges(), 2);
}

TEST_F(InfoChannelTest, OverlayTextsAndItsStacks)
{
    OVSettings::setShowSubtitle(QStringLiteral("FrameRate"), true);
    OVSettings::setShowSubtitle(QStringLiteral("BitRate"), true);
    OVSettings::setShowSubtitle(QStringLiteral("Operation"), true);
    // Declared before the painter, so that the engine is destroyed after it.
    RecordingEngine recording;
    ScopedEngine current(&recording);
    InfoPainter painter;
    painter.reconfig();
    painter.setGeometry(QRect(0, 0, 400, 300));
    painter.setChannel(info);
    ChannelInfo record;
    record.caption1 = QStringLiteral("Gate");
    record.caption2 = QStringLiteral("Camera 2");
    // The rate is in frames per millisecond: 0.025 * 1000 gives 25.00 fps. The bit rate is divided
    // by 1024 * 1024: 3145728 gives 3.000.
    record.frameRate = 0.025;
    record.bitRate = 3145728;
    record.status = 7;
    send(record);
    painter.prepare();
    EXPECT_EQ(painter.cache(InfoPainter::FrameRate).text, QStringLiteral("25.00 fps"));
    EXPECT_EQ(painter.cache(InfoPainter::BitRate).text, QStringLiteral("3.000 mbps"));
    EXPECT_TRUE(painter.cache(InfoPainter::FrameIndex).text.isEmpty()); // hidden by default
    EXPECT_TRUE(painter.cache(InfoPainter::SourceTime).text.isEmpty());

    // Status 7: the left stack holds the two captions only.
    recording.calls.clear();
    cDrawImg page;
    painter.draw(&page);
    // A fresh markup over the painter's geometry gives the x at which the left stack's images
    // start. The comma in the prefix below keeps a left of 8 from matching 80.
    const int left = cDrawPainterMarkup(QRect(0, 0, 400, 300)).allocateFrom(0, 8).left();
    int leftStack = 0;
    for (const QString& call : recording.calls)
        leftStack += call.startsWith(QStringLiteral("drawImage img (%1,").arg(left)) ? 1 : 0;
    EXPECT_EQ(leftStack, 2) << recording.calls.join('\n').toStdString();

    // Hiding everything draws nothing.
    showAll(false);
    // The painter takes up the changed settings here; clearing the calls next leaves just those of
    // the following draw to be checked.
    painter.reconfig();
    recording.calls.clear();
    painter.draw(&page);
    EXPECT_TRUE(recording.calls.isEmpty()) << recording.calls.join('\n').toStdString();
}

TEST_F(InfoChannelTest, ActivityBarIsRedrawnOnlyWhenTheProgressChanges)
{
    showAll(true);
    cQTEngine qt;
    ScopedEngine current(&qt);
    InfoPainter painter;
    painter.reconfig();
    painter.setGeometry(QRect(0, 0, 320, 240));
    painter.setChannel(info);
    ChannelInfo record;
    record.caption1 = QStringLiteral("Gate");
    record.caption2 = QStringLiteral("Camera 2");
    record.frameRate = 0.025;
    record.counter = 1234;
    record.bitRate = 3145728;
    record.sourceTime = QDateTime(QDate(2013, 7, 27), QTime(10, 5, 9), Qt::UTC);
    record.progress = 0;
    record.status = 3;
    send(record);
    painter.prepare();
    painter.prepare();
    // The second prepare() found the same progress and left the bar as it was.
    EXPECT_EQ(painter.activityDraws(), 1);
    // The height adds up the 8 pixel margin, three lines of 16 and 18 for the bar, 74 in all, so
    // the strip's right and bottom edges are those of the bar.
    const QRect bar = cDrawPainterMarkup(QRect(0, 0, 320, 240)).allocateFrom(2, 8 + 3 * 16 + 18);
    // Draws the overlay on a new page and returns a deep copy, because the page is gone once the
    // lambda returns.
    const auto barEnd = [&] {
        cDrawImg page;
        page.resize(320, 240);
        page.beginUpdate();
        page.fillRect(page.rect(), QColor(40, 60, 90));
        painter.draw(&page);
        page.endUpdate();
        return qt.QImagefromDrawImage(&page).copy();
    };
    // At 0 per cent only the frame: the bar's far end shows no red.
    const QColor empty = barEnd().pixelColor(bar.right() - 2, bar.bottom() - 3);
    // The background has red 40 and blue 90, so an unfilled end keeps red below blue.
    EXPECT_LT(empty.red(), empty.blue()) << empty.name().toStdString();
    record.progress = 100;
    send(record);
    painter.prepare();
    EXPECT_EQ(painter.activityDraws(), 2);
    // Status 7 has no icon, which is why the overlay test above finds just the two captions on the
    // left with the operation shown.
    EXPECT_TRUE(painter.hasIcon(-5) && painter.hasIcon(6) && !painter.hasIcon(7));

    cDrawImg page;
    page.resize(320, 240);
    ASSERT_TRUE(page.beginUpdate());
    page.fillRect(page.rect(), QColor(40, 60, 90));
    painter.draw(&page);
    page.endUpdate();
    const QImage shot = qt.QImagefromDrawImage(&page).copy();
    // QImage::save() does not create directories, so the path has to exist first.
    QDir().mkpath(QStringLiteral(VIEWER_SCREENSHOT_DIR));
    shot.save(QStringLiteral(VIEWER_SCREENSHOT_DIR "/info_overlay.png"));
    // The bar, below the margin and the three right-hand lines, fills to right - 2 at 100 per cent.
    const QColor end = shot.pixelColor(bar.right() - 2, bar.bottom() - 3);
    // Red has to go from 50 below blue to more than 40 above it, which a faint tint over the
    // background would not reach.
    EXPECT_GT(end.red(), end.blue() + 40) << end.name().toStdString();
}
