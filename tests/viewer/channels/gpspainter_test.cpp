// The GPS channel and its painter: the texts the painter makes of a position, the notice while
// there is no data, and which map back end the setting gives (scanned maps at once, the internet
// map only after a click).
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/render/scopedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/dspcollector.h"
#include "viewer/channels/dspgpschannel.h"
#include "viewer/channels/gpspainter.h"
#include "viewer/channels/rastergpsmap.h"
#include "settings/ovsettings.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace {

// The settings key that chooses the map back end. The tests use "raster" for scanned maps and
// "gmpp" for the internet map.
const QString kPortal = QStringLiteral("GPS/GPS_portal_type");

// A GPS channel fed by the scripted engine, and a real drawing engine so that tests can look at
// the pixels a painter produces.
class GPSPainterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDomElement e = doc.createElement(QStringLiteral("Channel"));
        e.setAttribute(QStringLiteral("type"), QStringLiteral("gps"));
        doc.appendChild(e);
        gps = qobject_cast<DspGPSChannel*>(DspCollector::instance()->createChannel(e));
        ASSERT_NE(gps, nullptr);
        scripted = engine.controller()->channelAs<ScriptedChannel>(Channel::GPS);
        ASSERT_NE(scripted, nullptr);
        // Set before a test makes its painter, so each one starts with scanned maps. TearDown()
        // removes the key and no choice carries over into the next test.
        OVSettings::setValue(kPortal, QStringLiteral("raster"));
    }
    void TearDown() override
    {
        OVSettings::remove(kPortal);
        if (gps)
            DspCollector::instance()->deleteChannel(gps);
    }
    void send(const QGeoPositionInfo& p)
    {
        scripted->sendPosition(p);
        engine.flush();
    }
    // Draws the painter on a page of its own size and returns the result as an image. prepare() is
    // left to the caller and has to come first if new data is to be seen.
    QImage shot(GPSPainter& painter)
    {
        cDrawImg page;
        page.resize(painter.geometry().size());
        EXPECT_TRUE(page.beginUpdate());
        // A ground colour of its own, so that parts the painter leaves out don't contain leftovers
        // of uninitialised memory.
        page.fillRect(page.rect(), QColor(1, 2, 3));
        painter.draw(&page);
        page.endUpdate();
        // The copy has its own pixels, because the page they come from ends with this function.
        return qt.QImagefromDrawImage(&page).copy();
    }

    cQTEngine qt;
    // Refers to the engine above it, so it must be declared after it: it is then built later and
    // destroyed earlier.
    ScopedEngine current{&qt};
    ScriptedEngine engine;
    QDomDocument doc;
    DspGPSChannel* gps = nullptr;
    ScriptedChannel* scripted = nullptr;
};

QGeoPositionInfo position(double lat, double lon)
{
    return QGeoPositionInfo(QGeoCoordinate(lat, lon), QDateTime(QDate(2013, 7, 27), QTime(10, 5, 9), Qt::UTC));
}

} // namespace

TEST_F(GPSPainterTest, ChannelKeepsTheNewestValueUnchanged)
{
    EXPECT_TRUE(gps->data().isNull());
    send(position(55.75, 37.6));
    send(position(-33.5, -70.25));
    // Both coordinates are negative, so this also shows that the signs for south and west survive.
    EXPECT_EQ(gps->data().value<QGeoPositionInfo>().coordinate(), QGeoCoordinate(-33.5, -70.25));
    // Something else than a position reads as an invalid one.
    scripted->sendData(QStringLiteral("garbage"));
    engine.flush();
    EXPECT_FALSE(positionOf(gps->data()).isValid());
}

// One painter goes through all the cases, because the later ones depend on the text left by the
// earlier ones.
TEST_F(GPSPainterTest, PositionTexts)
{
    GPSPainter painter;
    painter.setGeometry(QRect(0, 0, 320, 240));
    painter.setChannel(gps);
    // The order matters. 10 m/s times 3.6 gives "36.0 km/h" and 0 gives "0.0 km/h"; the last two
    // cases must leave that text alone, so they would not work as the first case.
    const struct
    {
        double speed; // NaN: no speed attribute
        const char* text;
    } cases[] = {
        {10.0, "36.0 km/h"},
        {0.0, "0.0 km/h"},
        {-1.0, "0.0 km/h"},         // a negative speed leaves the text as it was
        {qQNaN(), "0.0 km/h"},      // so does a position without one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        QGeoPositionInfo p = position(55.75, -37.6);
        // For NaN the attribute is left out altogether, so the painter meets a position without
        // speed and not one whose speed is NaN.
        if (!qIsNaN(c.speed))
            p.setAttribute(QGeoPositionInfo::GroundSpeed, c.speed);
        send(p);
        painter.prepare();
        EXPECT_EQ(painter.cache(GPSPainter::Speed).text, QString::fromUtf8(c.text));
    }
    // The fraction of a degree becomes minutes and the sign a letter: 0.75 times 60 is 45 minutes
    // north, and -37.6 becomes 37 degrees and 0.6 times 60 = 36 minutes west.
    EXPECT_EQ(painter.cache(GPSPainter::Latitude).text, QStringLiteral("55° 45' 0.0\" N"));
    EXPECT_EQ(painter.cache(GPSPainter::Longitude).text, QStringLiteral("37° 36' 0.0\" W"));

    // A first position without speed never shows "nan".
    GPSPainter fresh;
    // A new painter has no earlier text to keep, and the last position in the channel has no speed
    // either, so the text must stay empty.
    fresh.setGeometry(QRect(0, 0, 320, 240));
    fresh.setChannel(gps);
    send(position(1, 2));
    fresh.prepare();
    EXPECT_TRUE(fresh.cache(GPSPainter::Speed).text.isEmpty());
}

// No position is sent, so the painter shows its notice on a red gradient instead of a map.
TEST_F(GPSPainterTest, NoticeWithoutDataAndMessageFontSizes)
{
    GPSPainter painter;
    painter.setChannel(gps);
    painter.setGeometry(QRect(0, 0, 300, 170));
    EXPECT_EQ(painter.largeFontSize(), 10);
    EXPECT_EQ(painter.smallFontSize(), 8);
    EXPECT_EQ(painter.firstMessage(), QStringLiteral("No Data"));
    EXPECT_EQ(painter.secondMessage(), QStringLiteral("No GPS data received"));
    painter.prepare();
    const QImage image = shot(painter);
    // Saving an image doesn't create missing folders, so the folder is made first.
    QDir().mkpath(QStringLiteral(VIEWER_SCREENSHOT_DIR));
    image.save(QStringLiteral(VIEWER_SCREENSHOT_DIR "/gps_no_data.png"));
    // The gradient: black at the edge, red in the middle.
    const auto redAround = [&](int cx, int cy) {
        // Sums red minus green over a block of 10 x 10 pixels. Grey and white pixels, such as
        // those of plain white text, add nothing, so only the reddish ground counts.
        int red = 0;
        for (int y = cy - 5; y < cy + 5; ++y)
            for (int x = cx - 5; x < cx + 5; ++x)
                red += image.pixelColor(x, y).red() - image.pixelColor(x, y).green();
        return red;
    };
    // The block has 100 pixels, so the middle must be redder than the corner by more than 20 per
    // pixel on average.
    EXPECT_GT(redAround(150, 60), redAround(8, 8) + 100 * 20);
}

// Switches one painter from scanned maps to the internet map and back. The folder is empty: which
// back end is made depends on the setting and the geometry, not on finding a map.
TEST_F(GPSPainterTest, SettingChoosesTheMapBackEnd)
{
    QTemporaryDir maps;
    GPSPainter painter;
    painter.setMapsFolder(maps.path());
    painter.setChannel(gps);
    // No geometry yet: no raster map.
    EXPECT_EQ(painter.map(), nullptr);
    // The size was the last thing missing, so the raster map is made now, without a prepare() or a
    // position.
    painter.setGeometry(QRect(10, 10, 200, 150));
    EXPECT_NE(qobject_cast<RasterGPSMap*>(painter.map()), nullptr);
    // The painter adds the closing slash, so the folder can be given without one.
    EXPECT_EQ(static_cast<RasterGPSMap*>(painter.map())->mapsFolder(), maps.path() + QLatin1Char('/'));

    // The internet map: a prompt until a click, and mouse moves make nothing.
    OVSettings::setValue(kPortal, QStringLiteral("gmpp"));
    // Called after each change of the key so that the painter takes up the new choice; the raster
    // map must be gone afterwards.
    painter.reconfig();
    EXPECT_TRUE(painter.internetSelected());
    EXPECT_EQ(painter.map(), nullptr);
    // Setting a geometry made the raster map above. For the internet map it must not, and the
    // prompt has to stay.
    painter.setGeometry(painter.geometry());
    EXPECT_EQ(painter.firstMessage(), QStringLiteral("Internet map view"));
    EXPECT_EQ(painter.secondMessage(), QStringLiteral("Click to load map"));
    // A move with no button pressed, as when the mouse merely crosses the window. Only a click may
    // load the internet map.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), QPointF(50, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    painter.event(&move);
    EXPECT_EQ(painter.map(), nullptr);
    EXPECT_FALSE(painter.internetCreated());

    // Back to the scanned maps; clearing the channel drops the map.
    OVSettings::setValue(kPortal, QStringLiteral("raster"));
    painter.reconfig();
    ASSERT_NE(qobject_cast<RasterGPSMap*>(painter.map()), nullptr);
    painter.setChannel(nullptr);
    EXPECT_EQ(painter.map(), nullptr);
}

// Takes a position all the way to the screen: a map is found in the folder, chosen for the
// position and drawn with it in the middle.
TEST_F(GPSPainterTest, PositionOverAScannedMap)
{
    // A 1200 x 900 map of 56..55.5 N, 37..38 E, calibrated at its corners and centre.
    QTemporaryDir maps;
    QImage image(1200, 900, QImage::Format_RGB32);
    // Squares of 50 pixels in two light colours. Adding the column and row numbers gives the
    // colour: an even sum is the greenish one, an odd sum the yellowish one.
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1200; ++x)
            image.setPixel(x, y, ((x / 50 + y / 50) & 1) ? qRgb(230, 225, 200) : qRgb(170, 200, 160));
    ASSERT_TRUE(image.save(maps.path() + QStringLiteral("/area.png")));
    QFile f(maps.path() + QStringLiteral("/area.map"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The points tie pixels to degrees: 1200 columns cover one degree of longitude and 900 rows
    // half a degree of latitude. So 55.75 N, 37.5 E lies at pixel 600, 450, the centre of the map.
    f.write("OziExplorer Map Data File Version 2.2\r\narea\r\narea.png\r\n1 ,Map Code,\r\n"
            "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\n"
            "Point01,xy,    0,    0,in, deg,  56,  0.0000,N,  37,  0.0000,E, grid,   ,  ,  ,N\r\n"
            "Point02,xy, 1200,  900,in, deg,  55, 30.0000,N,  38,  0.0000,E, grid,   ,  ,  ,N\r\n"
            "Point03,xy,  600,  450,in, deg,  55, 45.0000,N,  37, 30.0000,E, grid,   ,  ,  ,N\r\n"
            "Point04,xy, 1200,    0,in, deg,  56,  0.0000,N,  38,  0.0000,E, grid,   ,  ,  ,N\r\n");
    // Closing writes out what is still buffered; the painter opens the file by its name and would
    // otherwise find it incomplete.
    f.close();
    GPSPainter painter;
    painter.setMapsFolder(maps.path());
    painter.setChannel(gps);
    // Odd sizes give the window a true middle pixel, 160, 120.
    painter.setGeometry(QRect(0, 0, 321, 241));
    QGeoPositionInfo p = position(55.75, 37.5);
    p.setAttribute(QGeoPositionInfo::GroundSpeed, 12.5);
    p.setAttribute(QGeoPositionInfo::Attribute(RasterGPSMap::kQualityAttribute), 4);
    send(p);
    painter.prepare();
    // A map is chosen only with a position to choose it for, so this is checked after send() and
    // prepare().
    ASSERT_TRUE(static_cast<RasterGPSMap*>(painter.map())->mapChosen());
    const QImage drawn = shot(painter);
    drawn.save(QStringLiteral(VIEWER_SCREENSHOT_DIR "/gps_raster_map.png"));
    // 12.5 m/s times 3.6.
    EXPECT_EQ(painter.cache(GPSPainter::Speed).text, QStringLiteral("45.0 km/h"));
    // The map, not the gradient, fills the window; the marker sits in its middle.
    EXPECT_EQ(drawn.pixel(5, 5), qRgb(170, 200, 160));
    EXPECT_GT(drawn.pixelColor(160, 120).green(), 150);
}
