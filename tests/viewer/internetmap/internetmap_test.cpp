// The internet map: the page filled for a zoom, a type and a tile address, the scripts it is
// driven by, and the live page in the web engine: the placemark follows the position, zoom and
// type round-trip through the page and into the template element, and a click on the page's own
// zoom button arrives through the painter.
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/render/scopedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/dspcollector.h"
#include "viewer/channels/dspgpschannel.h"
#include "viewer/channels/googlegpsmap.h"
#include "viewer/channels/gpspainter.h"
#include "settings/ovsettings.h"
#include "render/image/drawimg.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <cmath>

namespace {

QGeoPositionInfo at(double lat, double lon)
{
    return QGeoPositionInfo(QGeoCoordinate(lat, lon), QDateTime::currentDateTimeUtc());
}

bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, ovtest::kPatienceMs);
}

// The page answers scripts once loaded and its web channel is up.
bool waitReady(GoogleGPSMap& map)
{
    // The page reports its state once its web channel is up.
    return waitFor([&] { return !map.isLoading() && map.zoom() != 0; });
}

// Counts the mouse events that reach an object.
class MouseCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove)
            ++moves;
        if (e->type() == QEvent::MouseButtonRelease)
            ++releases;
        return false;
    }
    int moves = 0;
    int releases = 0;
};

} // namespace

TEST(InternetMapPageTest, PageAndScripts)
{
    const QString page = GoogleGPSMap::pageFor(15, 2, QStringLiteral("https://tiles.example/{z}/{x}/{y}.png"));
    EXPECT_TRUE(page.contains(QLatin1String("map.setZoom (15);")));
    EXPECT_TRUE(page.contains(QLatin1String("SetMapType (2);")));
    EXPECT_TRUE(page.contains(QLatin1String("\"https://tiles.example/{z}/{x}/{y}.png\"")));
    // No script from elsewhere.
    EXPECT_FALSE(page.contains(QLatin1String("src=\"http")));
    // A tile address cannot end the script it stands in.
    const QString hostile = GoogleGPSMap::pageFor(14, 0, QStringLiteral("http://x/\"</script><script>alert(1)//"));
    EXPECT_FALSE(hostile.contains(QLatin1String("</script><script>alert")));
    EXPECT_TRUE(hostile.contains(QLatin1String("\\\"<\\/script>")));
    // Only web addresses are taken from the setting.
    OVSettings::setValue(QStringLiteral("GPS/TileServer"), QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(GoogleGPSMap::tileServer(), QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
    OVSettings::remove(QStringLiteral("GPS/TileServer"));
    EXPECT_EQ(GoogleGPSMap::moveScript(at(55.755768, 37.617671)), QStringLiteral("Move_to(55.7558, 37.6177);"));
    EXPECT_EQ(GoogleGPSMap::moveScript(at(-0.00001, 120)), QStringLiteral("Move_to(-1e-05, 120);"));
}

TEST(InternetMapPageTest, PlacemarkZoomAndTypeRoundTrip)
{
    cQTEngine qt;
    ScopedEngine current(&qt);
    GoogleGPSMap map(15, 2, 0);
    // Queued while loading, run after it.
    map.setZoom(13);
    map.setPosition(at(10, 10)); // dropped while loading
    map.resize(QSize(320, 240));
    ASSERT_TRUE(waitReady(map));
    ASSERT_TRUE(waitFor([&] { return map.zoom() == 13; }));
    EXPECT_EQ(map.mapType(), 2);
    EXPECT_EQ(map.evaluate(QStringLiteral("map.getZoom();")).toInt(), 13);

    QSignalSpy changed(&map, &GoogleGPSMap::repaintRequested);
    map.setPosition(at(55.8, 37.7));
    ASSERT_TRUE(waitFor([&] { return std::fabs(map.placemark().x() - 55.8) < 1e-9; }));
    EXPECT_NEAR(map.placemark().y(), 37.7, 1e-9);
    EXPECT_NEAR(map.evaluate(QStringLiteral("map.getCenter().lat")).toDouble(), 55.8, 1e-6);

    map.setZoom(16);
    map.setMapType(1);
    ASSERT_TRUE(waitFor([&] { return map.zoom() == 16 && map.mapType() == 1; }));
    ASSERT_TRUE(waitFor([&] { return !changed.isEmpty(); }));
    // A type outside the table is the scheme map.
    map.setMapType(9);
    ASSERT_TRUE(waitFor([&] { return map.mapType() == 0; }));

    // Outside the view a move is dropped and a release still posted; either is reported unhandled.
    MouseCounter counter;
    QObject* page = map.view()->focusProxy() ? static_cast<QObject*>(map.view()->focusProxy()) : map.view();
    page->installEventFilter(&counter);
    const QPointF outside(400, 10);
    QMouseEvent move(QEvent::MouseMove, outside, outside, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, outside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(map.event(&move));
    EXPECT_FALSE(map.event(&release));
    EXPECT_FALSE(release.isAccepted());
    ASSERT_TRUE(waitFor([&] { return counter.releases == 1; }));
    EXPECT_EQ(counter.moves, 0);
    const QPointF inside(300, 10);
    QMouseEvent moveInside(QEvent::MouseMove, inside, inside, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    map.event(&moveInside);
    ASSERT_TRUE(waitFor([&] { return counter.moves == 1; }));
    page->removeEventFilter(&counter);

    cDrawImg target;
    target.resize(320, 240);
    ASSERT_TRUE(waitFor([&] { return !map.imageValid(); }));
    map.draw(&target);
    EXPECT_TRUE(map.imageValid());
    const QImage shot = qt.QImagefromDrawImage(&target).copy();
    QDir().mkpath(QStringLiteral(VIEWER_SCREENSHOT_DIR));
    shot.save(QStringLiteral(VIEWER_SCREENSHOT_DIR "/internet_map.png"));
    // The placemark is red in the middle of the view.
    int red = 0;
    for (int y = 110; y < 130; ++y)
        for (int x = 150; x < 170; ++x)
            red += shot.pixelColor(x, y).red() > 180 && shot.pixelColor(x, y).green() < 80 ? 1 : 0;
    EXPECT_GT(red, 10);
}

class InternetMapPainterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        element = doc.createElement(QStringLiteral("Channel"));
        element.setAttribute(QStringLiteral("type"), QStringLiteral("gps"));
        doc.appendChild(element);
        gps = qobject_cast<DspGPSChannel*>(DspCollector::instance()->createChannel(element));
        ASSERT_NE(gps, nullptr);
        ASSERT_TRUE(gps->setDomElement(element));
        OVSettings::setValue(QStringLiteral("GPS/GPS_portal_type"), QStringLiteral("GMPP"));
    }
    void TearDown() override
    {
        OVSettings::remove(QStringLiteral("GPS/GPS_portal_type"));
        if (gps)
            DspCollector::instance()->deleteChannel(gps);
    }
    QString attribute(const char* name) { return gps->attribute(QString::fromLatin1(name), QStringLiteral("-")); }

    cQTEngine qt;
    ScopedEngine current{&qt};
    ScriptedEngine engine;
    QDomDocument doc;
    QDomElement element;
    DspGPSChannel* gps = nullptr;
};

TEST_F(InternetMapPainterTest, ClickCreatesTheMapAndItsStateGoesIntoTheTemplate)
{
    GPSPainter painter;
    painter.setChannel(gps);
    painter.setGeometry(QRect(40, 30, 320, 240));
    ASSERT_EQ(painter.map(), nullptr);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(100, 100), QPointF(100, 100), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    painter.event(&release);
    auto* map = qobject_cast<GoogleGPSMap*>(painter.map());
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(painter.internetCreated());
    painter.reconfig();
    // Opened at zoom 14 and type 0 (no attributes).
    EXPECT_TRUE(map->pageText().contains(QLatin1String("map.setZoom (14);")));
    EXPECT_TRUE(map->pageText().contains(QLatin1String("SetMapType (0);")));
    ASSERT_TRUE(waitReady(*map));

    map->setZoom(15);
    ASSERT_TRUE(waitFor([&] { return attribute("zoom") == QLatin1String("15"); }));
    map->setZoom(14);
    ASSERT_TRUE(waitFor([&] { return attribute("zoom") == QLatin1String("-"); }));
    map->setMapType(1);
    ASSERT_TRUE(waitFor([&] { return attribute("mapType") == QLatin1String("1"); }));
    EXPECT_EQ(element.attribute(QStringLiteral("mapType")), QStringLiteral("1"));

    // The page's "+" button (5, 5 to 34, 34 of the view) clicked through the painter, in page
    // coordinates.
    const QPointF button = QPointF(40 + 20, 30 + 20);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, button, button, Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        painter.event(&e);
    }
    EXPECT_TRUE(waitFor([&] { return attribute("zoom") == QLatin1String("15"); }));

    // A template that names zoom and type opens the map with them.
    GPSPainter again;
    again.setChannel(gps);
    again.setGeometry(QRect(0, 0, 200, 100));
    again.event(&release);
    ASSERT_NE(again.map(), nullptr);
    EXPECT_TRUE(static_cast<GoogleGPSMap*>(again.map())->pageText().contains(QLatin1String("map.setZoom (15);")));
    EXPECT_TRUE(static_cast<GoogleGPSMap*>(again.map())->pageText().contains(QLatin1String("SetMapType (1);")));
}
