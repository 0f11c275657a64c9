// The patrol channel and its panorama maker: the queue, when maps are computed again, the merged
// angle window, the covered rectangle, and the channel's track and panorama through the engine.
#include "tests/viewer/channels/patrolfixtures.h"
#include "tests/viewer/scripted/scriptedengine.h"

#include "viewer/channels/dspcollector.h"
#include "viewer/channels/dsppatrolchannel.h"
#include "viewer/channels/panoramamaker.h"
#include "viewer/patrolgeometry/panoramacamera.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QSignalSpy>

using patrolfixtures::camera;

namespace {

constexpr int kWait = 60000;

// Feeds items to a maker living in the test's thread and waits for the images they give.
struct MakerRun
{
    PanoramaMaker maker;
    QSignalSpy images{&maker, &PanoramaMaker::imageReady};

    bool waitFor(int count)
    {
        while (images.count() < count)
            if (!images.wait(kWait))
                return false;
        return true;
    }
    QRect lastRect() const { return images.last().at(1).toRect(); }
    QImage lastImage() const { return images.last().at(0).value<QImage>(); }
};

QRect angles(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TEST(PanoramaMaker, WindowAndCoveredRectangle)
{
    const struct
    {
        const char* name;
        QList<PatrolChannelPanorama> items;
        int panStart, panSpan, tiltStart, tiltSpan;
        QRect covered;
    } cases[] = {
        {"two neighbouring cameras", {camera(1, 64, 48, 0, 8999), camera(2, 64, 48, 9000, 17999)},
         0, 18001, 1000, 4002, angles(0, 1000, 17999, 5000)},
        // Pans 30000 .. 36999: the part past 36000 is wrapped to 0 .. 999 and joined on.
        {"one camera through 36000", {camera(1, 7000, 2, 30000, 36999)}, 30000, 6999, 1000, 4002,
         angles(30000, 1000, 999, 5000)},
        // Two cameras far apart: the window starts after the larger gap.
        {"cameras apart", {camera(1, 64, 48, 1000, 4999), camera(2, 64, 48, 20000, 24999)},
         20000, 21000, 1000, 4001, angles(20000, 1000, 4999, 5000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakerRun run;
        for (const PatrolChannelPanorama& item : c.items)
            run.maker.addData(item);
        ASSERT_TRUE(run.waitFor(int(c.items.size())));
        EXPECT_EQ(run.maker.panStart(), c.panStart);
        EXPECT_EQ(run.maker.panSpan(), c.panSpan);
        EXPECT_EQ(run.maker.tiltStart(), c.tiltStart);
        EXPECT_EQ(run.maker.tiltSpan(), c.tiltSpan);
        EXPECT_EQ(run.lastRect(), c.covered);
        EXPECT_EQ(run.lastImage().size(), QSize(352 * int(c.items.size()), 288));
    }
}

TEST(PanoramaMaker, QueueAndWhenMapsAreComputedAgain)
{
    MakerRun run;
    PatrolChannelPanorama first = camera(1, 64, 48, 0, 8999);
    run.maker.addData(first);
    run.maker.addData(camera(2, 64, 48, 9000, 17999));
    // The second item waits while the first one's map is computed.
    EXPECT_EQ(run.maker.queued(), 2);
    EXPECT_EQ(run.images.count(), 0);
    ASSERT_TRUE(run.waitFor(2));
    EXPECT_EQ(run.maker.queued(), 0);
    EXPECT_EQ(run.maker.mapsStarted(), 2);

    const struct
    {
        const char* name;
        std::function<void(PatrolChannelPanorama&)> change;
        int newMaps;
    } cases[] = {
        {"same points, new picture", [](PatrolChannelPanorama& p) { p.image.fill(Qt::red); }, 0},
        {"another zone only", [](PatrolChannelPanorama& p) { p.points[2].zone = 7; }, 0},
        {"another state only", [](PatrolChannelPanorama& p) { p.points[1].state = 0; }, 0},
        {"a moved point", [](PatrolChannelPanorama& p) { p.points[1].x -= 1; }, 1},
        {"another pan", [](PatrolChannelPanorama& p) { p.points[0].pan += 10; }, 1},
        {"fewer points", [](PatrolChannelPanorama& p) { p.points.removeLast(); }, 1},
        {"a picture of another size", [](PatrolChannelPanorama& p) { p.image = p.image.scaled(32, 24); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PatrolChannelPanorama item = first;
        c.change(item);
        const int maps = run.maker.mapsStarted();
        const int images = int(run.images.count());
        run.maker.addData(item);
        ASSERT_TRUE(run.waitFor(images + 1));
        EXPECT_EQ(run.maker.mapsStarted(), maps + c.newMaps);
        // Every item ends with the stored points matching it, so the next case starts afresh.
        run.maker.addData(first);
        ASSERT_TRUE(run.waitFor(images + 2));
    }
    EXPECT_EQ(run.maker.cacheWidth(), 704);
    run.maker.addData(camera(3, 16, 16, 20000, 21000));
    run.maker.addData(camera(4, 16, 16, 22000, 23000));
    ASSERT_TRUE(run.waitFor(int(run.images.count()) + 2));
    EXPECT_EQ(run.maker.cacheWidth(), 1408);
}

TEST(PanoramaMaker, AnItemWithoutAPictureIsDropped)
{
    MakerRun run;
    PatrolChannelPanorama blank = camera(1, 64, 48, 0, 8999);
    blank.image = QImage();
    run.maker.addData(blank);
    run.maker.addData(camera(2, 64, 48, 9000, 17999));
    ASSERT_TRUE(run.waitFor(1));
    EXPECT_EQ(run.maker.queued(), 0);
    // Only the camera with a picture was mapped and shown.
    EXPECT_EQ(run.maker.mapsStarted(), 1);
    EXPECT_EQ(run.lastRect(), angles(9000, 1000, 17999, 5000));
}

TEST(PanoramaMaker, CameraImageInPanTiltSpace)
{
    // A camera turned round: its left edge looks at the larger pan. Its picture is mirrored.
    sPanoramaCamera record;
    record.points = patrolfixtures::cornerPoints(40, 20, 4000, 1000);
    record.width = 40;
    record.height = 20;
    record.makeMap();
    ASSERT_TRUE(record.mapCovers(40, 20));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        picture.setPixelColor(39, y, Qt::red);
    PanoramaMaker::project(picture, record);
    const QImage& p = record.projected;
    ASSERT_EQ(p.size(), QSize(20, 10));
    EXPECT_EQ(p.pixelColor(0, 5), QColor(Qt::red));
    EXPECT_EQ(p.pixelColor(19, 5), QColor(Qt::blue));
    EXPECT_FALSE(record.wrapped);
    // A picture of another size than the map's is not drawn through it.
    PanoramaMaker::project(picture.scaled(20, 10), record);
    ASSERT_EQ(record.projected.size(), QSize(10, 5));
    EXPECT_EQ(record.projected.pixelColor(2, 2).alpha(), 0);
}

TEST(DspPatrolChannelTest, TrackAndPanoramaThroughTheEngine)
{
    ScriptedEngine engine;
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Channel"));
    e.setAttribute(QStringLiteral("type"), QStringLiteral("patrol"));
    auto* patrol = qobject_cast<DspPatrolChannel*>(DspCollector::instance()->createChannel(e));
    ASSERT_NE(patrol, nullptr);
    auto* source = engine.controller()->channelAs<ScriptedChannel>(Channel::Patrol);
    ASSERT_NE(source, nullptr);

    PatrolInfo info = patrol->data().value<PatrolInfo>();
    EXPECT_TRUE(info.panorama.isNull());
    EXPECT_EQ(info.track.status, -1);
    EXPECT_EQ(info.track.area, QRect());

    const PatrolChannelTrack track{angles(1000, 2000, 3000, 4000), angles(1500, 2500, 1600, 2600), 8};
    source->sendTrack(track);
    source->sendData(QVariant(42));  // neither record: ignored
    // Sent at once, before the maker may exist: it is handed over when it does.
    source->sendPanorama(camera(1, 64, 48, 0, 8999));
    source->sendPanorama(camera(2, 64, 48, 9000, 17999));
    engine.flush();
    EXPECT_EQ(patrol->data().value<PatrolInfo>().track, track);
    for (int round = 0; round < 6000; ++round) {
        info = patrol->data().value<PatrolInfo>();
        if (info.rectInDegrees == angles(0, 1000, 17999, 5000))
            break;
        QThread::msleep(10);
    }
    EXPECT_EQ(info.rectInDegrees, angles(0, 1000, 17999, 5000));
    EXPECT_EQ(info.panorama.size(), QSize(704, 288));
    EXPECT_EQ(info.track, track);
    DspCollector::instance()->deleteChannel(patrol);
    engine.flush();
}

TEST(PanoramaMaker, CamerasBeyondTheLimitAreNotShown)
{
    MakerRun run;
    for (int number = 0; number <= PanoramaMaker::kMaxCameras; ++number)
        run.maker.addData(camera(number, 4, 3, number * 100, number * 100 + 50));
    // Every camera up to the limit gives an image; the one beyond it is dropped without one.
    ASSERT_TRUE(run.waitFor(PanoramaMaker::kMaxCameras));
    QCoreApplication::processEvents();
    EXPECT_EQ(run.maker.queued(), 0);
    EXPECT_EQ(run.images.count(), PanoramaMaker::kMaxCameras);
    EXPECT_EQ(run.maker.cacheWidth(), 352 * PanoramaMaker::kMaxCameras);
}

TEST(DspPatrolChannelTest, DeletedWhileAMapIsComputed)
{
    ScriptedEngine engine;
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Channel"));
    e.setAttribute(QStringLiteral("type"), QStringLiteral("patrol"));
    DspChannel* patrol = DspCollector::instance()->createChannel(e);
    ASSERT_NE(patrol, nullptr);
    auto* source = engine.controller()->channelAs<ScriptedChannel>(Channel::Patrol);
    source->sendPanorama(camera(1, 704, 576, 0, 8999));
    source->sendPanorama(camera(2, 704, 576, 9000, 17999));
    engine.flush();
    // The maker and its cameras go with the channel, each camera after its computation ended.
    DspCollector::instance()->deleteChannel(patrol);
    engine.flush();
}
