// Scanned maps: the calibration file as GDAL reads the same file (scales from its geotransform,
// pixels from its inverse transform), the choice of the most detailed covering map, the files
// that are left out and what the map draws around the position.
#include "tests/render/scopedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/rastergpsmap.h"
#include "viewer/channels/rastermapfile.h"
#include "render/image/drawimg.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace {

// One map to write: an image of w x h whose top-left pixel lies at (north, west) degrees, with
// xScale and yScale pixels per degree, calibrated at the four corners and the centre.
struct MapSpec
{
    QString name;
    int w;
    int h;
    double north;
    double west;
    double xScale;
    double yScale;
    QString imageLine; // the third line; the image name when empty
    // False ends the lines with a bare line feed, which the reader has to accept as well.
    bool crlf = true;
    // Only Format_Mono makes a difference: mapImage() then builds a two-colour checkerboard in
    // place of the coordinate pattern.
    QImage::Format format = QImage::Format_RGB32;
};

// The sign goes into the letter, so the number itself is written without one: -33.5 with 'N' and
// 'S' becomes 33 degrees, 30.0000 minutes, S. The widths pad with blanks, which the reader has to
// skip.
QString degreesMinutes(double value, char positive, char negative)
{
    const double a = std::fabs(value);
    const int degrees = int(a);
    return QStringLiteral("%1,%2,%3")
        .arg(degrees, 4)
        .arg((a - degrees) * 60.0, 8, 'f', 4)
        .arg(QLatin1Char(value < 0 ? negative : positive));
}

// Each pixel carries its own position, x in red and y in green, both modulo 256. A drawing test
// can thus tell which part of the image it sees: pixel (600, 450) is (88, 194, 128).
QImage mapImage(const MapSpec& m)
{
    QImage image(m.w, m.h, QImage::Format_RGB32);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, 128));
    // In a one-bit image setPixel() takes an index into the colour table and not a colour, so both
    // entries are set before the checks of 8 × 8 pixels are filled.
    if (m.format == QImage::Format_Mono) {
        image = QImage(m.w, m.h, QImage::Format_Mono);
        image.setColorCount(2);
        image.setColor(0, qRgb(20, 40, 160));
        image.setColor(1, qRgb(250, 250, 210));
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x)
                image.setPixel(x, y, ((x / 8 + y / 8) & 1) ? 1 : 0);
    }
    return image;
}

// Writes the image and the calibration file beside it and returns the path of the latter. A failed
// write is reported, but the function goes on, so the caller's own checks fail as well.
QString writeMap(const QString& folder, const MapSpec& m)
{
    const QString image = m.name + QStringLiteral(".png");
    EXPECT_TRUE(mapImage(m).save(folder + QLatin1Char('/') + image));
    QStringList lines{QStringLiteral("OziExplorer Map Data File Version 2.2"), m.name,
                      m.imageLine.isEmpty() ? image : m.imageLine, QStringLiteral("1 ,Map Code,"),
                      QStringLiteral("WGS 84,WGS 84,   0.0000,   0.0000,WGS 84"), QStringLiteral("Reserved 1"),
                      QStringLiteral("Reserved 2"), QStringLiteral("Magnetic Variation,,,E"),
                      QStringLiteral("Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No")};
    // The far corners are at w and h, one past the last pixel, so they stand for the outer edge of
    // the image: 1200 pixels at 1200 a degree from 37.0 end at exactly 38.0.
    const QPoint pixels[] = {{0, 0}, {m.w, 0}, {0, m.h}, {m.w, m.h}, {m.w / 2, m.h / 2}};
    int n = 0;
    for (const QPoint& p : pixels) {
        // Rows run downwards while latitude grows upwards, hence the minus.
        const double lat = m.north - p.y() / m.yScale;
        const double lon = m.west + p.x() / m.xScale;
        lines << QStringLiteral("Point%1,xy,%2,%3,in, deg,%4,%5, grid,   ,           ,           ,N")
                     .arg(++n, 2, 10, QLatin1Char('0'))
                     .arg(p.x(), 5)
                     .arg(p.y(), 5)
                     .arg(degreesMinutes(lat, 'N', 'S'))
                     .arg(degreesMinutes(lon, 'E', 'W'));
    }
    lines << QStringLiteral("Projection Setup,,,,,,,,,,") << QStringLiteral("IWH,Map Image Width/Height,%1,%2").arg(m.w).arg(m.h);
    const QString path = folder + QLatin1Char('/') + m.name + QStringLiteral(".map");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    const QString eol = m.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    f.write((lines.join(eol) + eol).toUtf8());
    return path;
}

QGeoPositionInfo at(double lat, double lon, double quality = -1)
{
    QGeoPositionInfo p(QGeoCoordinate(lat, lon), QDateTime::currentDateTimeUtc());
    // A negative quality leaves the attribute out altogether, which is a case of its own for the
    // marker.
    if (quality >= 0)
        p.setAttribute(QGeoPositionInfo::Attribute(RasterGPSMap::kQualityAttribute), quality);
    return p;
}

// Returns an empty path when the program is not installed; the caller has to stop on that before
// it runs anything.
QString tool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    EXPECT_FALSE(path.isEmpty()) << name << " is missing (gdal-bin)";
    return path;
}

} // namespace

TEST(RasterMapFileTest, PointLines)
{
    // Degrees and minutes are joined and the letter gives the sign: 55 and 45.0 N is 55 + 45 / 60
    // = 55.75, while 70 and 15.0 W is -70.25. The "xy" mark is taken in either case of letters,
    // and a line with an unreadable or missing number yields no point at all.
    const struct
    {
        const char* line;
        bool taken;
        int x, y;
        double lat, lon;
    } cases[] = {
        {"Point01,xy, 100, 200,in, deg, 55, 45.0,N, 37, 36.0,E, grid, , , ,N\r\n", true, 100, 200, 55.75, 37.6},
        {"Point02,XY,   5,   6,in, deg, 33, 30.0,S, 70, 15.0,W, grid, , , ,N\n", true, 5, 6, -33.5, -70.25},
        {"Point03,xy, 100, 200,in, deg, 55, 45.0,N, 37, 36.0\r\n", false, 0, 0, 0, 0},          // too few fields
        {"Point04,xy, 1x0, 200,in, deg, 55, 45.0,N, 37, 36.0,E, grid\r\n", false, 0, 0, 0, 0},  // x unreadable
        {"Point05,xy,    ,    ,in, deg,   ,     ,N,   ,     ,E, grid\r\n", false, 0, 0, 0, 0},  // an empty point
        {"Point06,ab, 100, 200,in, deg, 55, 45.0,N, 37, 36.0,E, grid\r\n", false, 0, 0, 0, 0},  // not a pixel point
        {"Point07,xy, 100, 200,in, deg, 55, 45.0,N, 37, 36.0,E", true, 100, 200, 55.75, 37.6},  // at the very end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The line before it puts the point in the middle of a file, as it is in a real one.
        const QVector<RasterMapPoint> points = RasterMapFile::readPoints(QByteArray("head\r\n") + c.line);
        ASSERT_EQ(points.size(), c.taken ? 1 : 0);
        if (!c.taken)
            continue;
        EXPECT_EQ(points[0].x, c.x);
        EXPECT_EQ(points[0].y, c.y);
        EXPECT_DOUBLE_EQ(points[0].latitude, c.lat);
        EXPECT_DOUBLE_EQ(points[0].longitude, c.lon);
    }
    // A file cut off right after "Point" is read to its end and no further.
    EXPECT_TRUE(RasterMapFile::readPoints("Point01,x").isEmpty());
}

TEST(RasterMapFileTest, ImageLineIsReducedToItsBaseName)
{
    // Both kinds of slash end a directory, because the line may hold a path from another machine.
    // read() joins what is left to the folder it is given, so a name that still held a directory
    // would point elsewhere; a last part of ".." gives no name.
    const struct
    {
        const char* text;
        const char* name;
    } cases[] = {
        {"a\r\nb\r\nmoscow.png\r\nrest", "moscow.png"},
        {"a\nb\nmoscow.png\nrest", "moscow.png"},
        {"a\r\nb\r\nC:\\OziExplorer\\Maps\\moscow.png\r\n", "moscow.png"},
        {"a\r\nb\r\n../../../etc/shadow.png\r\n", "shadow.png"},
        {"a\r\nb\r\n/abs/olute/x.jpg\r\n", "x.jpg"},
        {"a\r\nb\r\nC:\\maps\\..\r\n", ""},
        {"a\r\nb\r\nx.pn\r\n", ""},      // too short
        {"a\r\nb\r\nmoscow.png", ""},     // fewer than three line ends
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RasterMapFile::imageName(c.text), QString::fromLatin1(c.name));
    }
}

// The same files through GDAL: our scales are the inverse of its geotransform's pixel sizes and
// our pixel for a place lies within a pixel of its inverse transform.
TEST(RasterMapFileTest, AgreesWithGdal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Between them the maps cover both signs of latitude and longitude, an image line with a
    // foreign path, bare line feeds and a one-bit image. The last one runs from longitude -1 to 1,
    // across the zero meridian, and down to the equator.
    const MapSpec maps[] = {
        {QStringLiteral("moscow"), 1200, 900, 56.0, 37.0, 1200, 1800, QString()},
        {QStringLiteral("pampa"), 800, 600, -33.0, -71.0, 400, 600, QStringLiteral("C:\\Ozi\\Maps\\pampa.png")},
        {QStringLiteral("unixy"), 640, 480, 60.5, 10.25, 3200, 6400, QString(), false},
        {QStringLiteral("mono"), 512, 256, 1.0, -1.0, 256, 256, QString(), true, QImage::Format_Mono},
    };
    const QString gdalinfo = tool("gdalinfo");
    const QString gdaltransform = tool("gdaltransform");
    ASSERT_FALSE(gdalinfo.isEmpty() || gdaltransform.isEmpty());
    for (const MapSpec& m : maps) {
        SCOPED_TRACE(m.name.toStdString());
        const QString path = writeMap(dir.path(), m);
        RasterMapInfo info;
        ASSERT_TRUE(RasterMapFile::read(path, dir.path() + QLatin1Char('/'), info));
        EXPECT_EQ(info.imageFile, dir.path() + QLatin1Char('/') + m.name + QStringLiteral(".png"));
        EXPECT_EQ(info.imageRect, QRect(0, 0, m.w, m.h));
        EXPECT_EQ(info.points.size(), 5);

        const ovtest::RunResult json = ovtest::run(gdalinfo, {QStringLiteral("-json"), path});
        ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
        const QJsonArray gt = QJsonDocument::fromJson(json.out).object().value(QStringLiteral("geoTransform")).toArray();
        ASSERT_EQ(gt.size(), 6) << json.out.toStdString();
        // In a geotransform element 1 is the width of a pixel in degrees and element 5 its height,
        // negative because rows run south. Their inverses are pixels per degree. The tolerance is
        // relative, one millionth of the scale.
        EXPECT_NEAR(info.xScale, 1.0 / gt[1].toDouble(), info.xScale * 1e-6);
        EXPECT_NEAR(info.yScale, -1.0 / gt[5].toDouble(), info.yScale * 1e-6);

        RasterGPSMap map(dir.path());
        map.scan();
        // Places across the map, as fractions of its size.
        const QPointF places[] = {{0.5, 0.5}, {0.1, 0.2}, {0.9, 0.75}, {0.33, 0.66}, {0.02, 0.97}};
        // One line a place with longitude first, since gdaltransform takes x before y.
        QByteArray input;
        for (const QPointF& f : places)
            input += QByteArray::number(m.west + f.x() * m.w / m.xScale, 'f', 9) + ' ' +
                     QByteArray::number(m.north - f.y() * m.h / m.yScale, 'f', 9) + '\n';
        // With -i the transform runs backwards, from degrees to pixels.
        const ovtest::RunResult back = ovtest::run(gdaltransform, {QStringLiteral("-i"), path}, 60000, input);
        ASSERT_EQ(back.exitCode, 0) << back.err.toStdString();
        const QList<QByteArray> rows = back.out.trimmed().split('\n');
        ASSERT_EQ(rows.size(), int(std::size(places)));
        for (int i = 0; i < rows.size(); ++i) {
            const QList<QByteArray> xy = rows[i].simplified().split(' ');
            // The degrees are read back from the text sent to GDAL, so both sides work on the same
            // rounded numbers.
            const QList<QByteArray> ll = input.split('\n')[i].split(' ');
            const double lon = ll[0].toDouble(), lat = ll[1].toDouble();
            map.setPosition(at(lat, lon));
            ASSERT_TRUE(map.mapChosen()) << lat << " " << lon;
            const QPoint p = map.pixelOf(lat, lon);
            // pixelOf() gives whole pixels while GDAL gives fractions, so up to one pixel of
            // difference is allowed.
            EXPECT_LE(std::fabs(p.x() - xy[0].toDouble()), 1.0) << rows[i].toStdString();
            EXPECT_LE(std::fabs(p.y() - xy[1].toDouble()), 1.0) << rows[i].toStdString();
        }
        // Leaves the folder without this map, so the scan in the next round finds only its own.
        QFile::remove(path);
    }
}

TEST(RasterMapFileTest, FilesLeftOut)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString good = writeMap(dir.path(), {QStringLiteral("good"), 120, 90, 56.0, 37.0, 1200, 1800, QString()});
    RasterMapInfo info;
    // The unchanged file has to be read first; only then does a refusal below come from the one
    // thing that was altered.
    ASSERT_TRUE(RasterMapFile::read(good, folder, info));

    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray text = in.readAll();
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(folder + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // All points on one meridian: no x scale, where a division by it would follow.
    const QByteArray oneMeridian = text.left(text.indexOf("Point01")) +
                                   "Point01,xy,   10,   10,in, deg,  56,  0.0000,N,  37,  0.0000,E, grid\r\n"
                                   "Point02,xy,   60,   45,in, deg,  55, 59.0000,N,  37,  0.0000,E, grid\r\n"
                                   "Point03,xy,  110,   80,in, deg,  55, 58.0000,N,  37,  0.0000,E, grid\r\n";
    // The oversized file begins as the valid map and exceeds the limit only through blanks, so its
    // content is no reason to refuse it. In the meridian file the latitudes differ, which leaves
    // the missing x scale as the fault.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } bad[] = {
        {"empty.map", QByteArray()},
        {"huge.map", text + QByteArray(RasterMapFile::kMaxFileSize, ' ')},
        {"noimage.map", QByteArray(text).replace("good.png", "missing.png")},
        {"twopoints.map", text.left(text.indexOf("Point03"))},
        {"meridian.map", oneMeridian},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        RasterMapInfo left;
        EXPECT_FALSE(RasterMapFile::read(write(b.name, b.bytes), folder, left));
    }
}

class RasterMapDrawTest : public ::testing::Test
{
protected:
    // Draws the map on a fresh image and returns a copy that outlives it. The fill belongs to an
    // update that is closed before draw() is called, so the map gets the target outside any
    // update.
    QImage drawn(RasterGPSMap& map, const QSize& size)
    {
        cDrawImg target;
        target.resize(size);
        EXPECT_TRUE(target.beginUpdate());
        target.fillRect(target.rect(), QColor(1, 2, 3));
        target.endUpdate();
        map.draw(&target);
        return qt.QImagefromDrawImage(&target).copy();
    }
    cQTEngine qt;
    ScopedEngine current{&qt};
    QTemporaryDir dir;
};

TEST_F(RasterMapDrawTest, TheMostDetailedCoveringMapIsShown)
{
    writeMap(dir.path(), {QStringLiteral("coarse"), 1200, 1200, 56.5, 37.0, 1200, 1200, QString()});
    writeMap(dir.path(), {QStringLiteral("fine"), 1200, 1200, 56.0, 37.5, 4800, 4800, QString()});
    RasterGPSMap map(dir.path());
    // Creating the map does not read the folder; that waits for scan() or the first draw().
    EXPECT_FALSE(map.mapsKnown());
    drawn(map, QSize(50, 50)); // the first draw scans the folder
    ASSERT_TRUE(map.mapsKnown());
    ASSERT_EQ(map.maps().size(), 2);
    // The coarse map covers 55.5 to 56.5 north and 37 to 38 east, the fine one 1200 / 4800 = 0.25
    // degrees each way from (56.0, 37.5). This place is in both, so the larger scale decides.
    map.setPosition(at(55.9, 37.6));
    ASSERT_TRUE(map.mapChosen());
    EXPECT_TRUE(map.currentMap().imageFile.endsWith(QLatin1String("fine.png")));
    // Outside the fine map only the coarse one covers.
    map.setPosition(at(56.3, 37.2));
    EXPECT_TRUE(map.currentMap().imageFile.endsWith(QLatin1String("coarse.png")));
    // A box edge in arc-seconds counts as covered.
    const RasterMapInfo coarse = map.currentMap();
    // The limits are kept in arc-seconds, hence the division by 3600. The latitude is put 0.0001
    // arc-seconds beyond the upper limit and must still count as inside, or rounding could lose a
    // place on the edge.
    map.setPosition(at(coarse.latitudeHigh / 3600.0 + 0.0001 / 3600, coarse.longitudeLow / 3600.0));
    EXPECT_TRUE(map.mapChosen());
    // Nothing covers this place, so the earlier choice has to be given up and not kept.
    map.setPosition(at(10, 10));
    EXPECT_FALSE(map.mapChosen());
    // The fine image gone: the coarse map serves where both cover.
    ASSERT_TRUE(QFile::remove(dir.path() + QStringLiteral("/fine.png")));
    // The list still holds the fine map from the scan; that its image is gone shows only when a
    // map is chosen.
    map.setPosition(at(55.9, 37.6));
    ASSERT_TRUE(map.mapChosen());
    EXPECT_TRUE(map.currentMap().imageFile.endsWith(QLatin1String("coarse.png")));
}

TEST_F(RasterMapDrawTest, PartAroundThePositionWithTheQualityMarker)
{
    writeMap(dir.path(), {QStringLiteral("area"), 1200, 900, 56.0, 37.0, 1200, 1800, QString()});
    RasterGPSMap map(dir.path());
    // The first draw reads the folder, so the position set next finds the map.
    drawn(map, QSize(201, 151));
    // 600, 450 on the image; its pixel is (600 & 255, 450 & 255, 128).
    map.setPosition(at(55.75, 37.5, 3));
    QImage shot = drawn(map, QSize(201, 151));
    // Corners come from (500, 375) and (700, 525) of the image.
    EXPECT_EQ(shot.pixel(0, 0), qRgb(500 & 255, 375 & 255, 128));
    EXPECT_EQ(shot.pixel(200, 150), qRgb(700 & 255, 525 & 255, 128));
    const QColor light = shot.pixelColor(100, 75);
    EXPECT_GT(light.green(), 150) << light.name().toStdString();
    QDir().mkpath(QStringLiteral(VIEWER_SCREENSHOT_DIR));
    shot.save(QStringLiteral(VIEWER_SCREENSHOT_DIR "/raster_map_good_fix.png"));

    // Same place, lower quality: only the colour of the marker has to change, from green to red.
    map.setPosition(at(55.75, 37.5, 2));
    shot = drawn(map, QSize(201, 151));
    const QColor alarm = shot.pixelColor(100, 75);
    EXPECT_GT(alarm.red(), 150) << alarm.name().toStdString();
    EXPECT_LT(alarm.green(), 100) << alarm.name().toStdString();
    shot.save(QStringLiteral(VIEWER_SCREENSHOT_DIR "/raster_map_poor_fix.png"));
    // Near the map's edge the part beyond the image is empty.
    map.setPosition(at(56.0, 37.0, 3));
    shot = drawn(map, QSize(201, 151));
    // The position is pixel (0, 0) of the image and sits at (100, 75) of the view, so view pixel
    // (10, 10) would be (-90, -65), while (190, 140) is (90, 65).
    EXPECT_EQ(shot.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(190, 140), qRgb(90, 65, 128));
}

TEST_F(RasterMapDrawTest, OneBitImageIsDrawnInColour)
{
    writeMap(dir.path(), {QStringLiteral("mono"), 256, 256, 1.0, -1.0, 256, 256, QString(), true, QImage::Format_Mono});
    RasterGPSMap map(dir.path());
    drawn(map, QSize(40, 40));
    map.setPosition(at(0.5, -0.5, 3));
    const QImage shot = drawn(map, QSize(40, 40));
    // Checks of 8 pixels in the image's two colours.
    EXPECT_NE(shot.pixel(2, 2), shot.pixel(10, 2));
    EXPECT_EQ(qAlpha(shot.pixel(2, 2)), 255);
}

TEST_F(RasterMapDrawTest, WithoutMapsOnlyTheMarkerAndTheFolderIsReadAgain)
{
    RasterGPSMap map(dir.path());
    // The position comes before any map is known and has to be remembered until one is found.
    map.setPosition(at(55.75, 37.5));
    QImage shot = drawn(map, QSize(61, 41));
    EXPECT_FALSE(map.mapsKnown());
    // The engine starts every update on a clear image: nothing but the marker.
    EXPECT_EQ(qAlpha(shot.pixel(2, 2)), 0);
    // No quality attribute counts as a good fix.
    EXPECT_GT(shot.pixelColor(30, 20).green(), 150);
    writeMap(dir.path(), {QStringLiteral("late"), 1200, 900, 56.0, 37.0, 1200, 1800, QString()});
    // As long as no map is known, a draw looks into the folder again; the map is then chosen for
    // the position set earlier, without another setPosition().
    shot = drawn(map, QSize(61, 41));
    EXPECT_TRUE(map.mapsKnown());
    EXPECT_TRUE(map.mapChosen());
    // The view is 61 × 41, so the place lies at (30, 20) and view pixel (2, 2) shows image pixel
    // (572, 432).
    EXPECT_EQ(shot.pixel(2, 2), qRgb((600 - 30 + 2) & 255, (450 - 20 + 2) & 255, 128));
}
