/*
 * Turns the text of a calibration file and the pixel size of its image into a linear link between
 * pixels and degrees, plus a covered box in arc-seconds. The entry point read() takes the image
 * name from the text, gets the size from the image header and hands both to calibrate(), which
 * collects the points, picks the one nearest the centre as reference, averages the scales and
 * derives the box. No state is kept between calls. The result is filled step by step, so after a
 * false return it may be half written and must not be used.
 */
#include "viewer/channels/rastermapfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The rest of the line that starts at `from`, without its line end.
QByteArray lineFrom(const QByteArray& text, qsizetype from)
{
    if (from >= text.size())
        return QByteArray();
    qsizetype end = text.indexOf('\n', from);
    if (end < 0)
        end = text.size();
    QByteArray line = text.mid(from, end - from);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// The output is written even when the field is rejected, so callers must test the result first. An
// empty field or one with a fraction such as "12.5" fails.
bool readInt(const QByteArray& field, int& value)
{
    const QByteArray t = field.trimmed();
    bool ok = false;
    value = t.toInt(&ok);
    return !t.isEmpty() && ok;
}

bool readDouble(const QByteArray& field, double& value)
{
    const QByteArray t = field.trimmed();
    bool ok = false;
    value = t.toDouble(&ok);
    return !t.isEmpty() && ok && std::isfinite(value);
}

bool readHemisphere(const QByteArray& field, char& value)
{
    const QByteArray t = field.trimmed();
    if (t.isEmpty())
        return false;
    value = t.at(0);
    return true;
}

// Degrees as truncated arc-seconds, held inside int.
int arcSeconds(double degrees)
{
    // Truncation goes toward zero on both sides of the equator and meridian: 10.5 degrees gives
    // 37800, -0.0001 gives 0.
    const double s = std::trunc(degrees * 3600.0);
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return std::isfinite(s) ? int(std::clamp(s, lo, hi)) : 0;
}

// The mean of |pixel offset / degree offset| over the points whose degrees differ from the
// reference's; zero when none does.
template <class Pixel, class Degrees>
double scaleOf(const QVector<RasterMapPoint>& points, const RasterMapPoint& ref, Pixel pixel, Degrees degrees)
{
    double sum = 0;
    int count = 0;
    for (const RasterMapPoint& p : points) {
        // Skips the reference itself and points on its meridian or parallel, which would divide by
        // zero. A point 200 pixels and 0.5 degrees away contributes 400 pixels per degree; fabs is
        // needed because pixel rows grow downward while latitude grows northward.
        const double d = degrees(p) - degrees(ref);
        if (d == 0)
            continue;
        sum += std::fabs(double(pixel(p) - pixel(ref)) / d);
        ++count;
    }
    return count > 0 ? sum / count : 0;
}

} // namespace

namespace RasterMapFile {

QVector<RasterMapPoint> readPoints(const QByteArray& text)
{
    QVector<RasterMapPoint> points;
    // The offsets assume a two-character point number: in
    // "Point01,xy,100,200,in,deg,47,30.0,N,8,15.0,E" the tag ",xy," sits at 7 and the fields start
    // at 11. Split from there, f[0] and f[1] are the pixel, f[4] to f[6] the latitude and f[7] to
    // f[9] the longitude, here 47.5 and 8.25.
    for (qsizetype at = text.indexOf("Point"); at >= 0 && at + 11 <= text.size(); at = text.indexOf("Point", at + 11)) {
        if (text.mid(at + 7, 4).toLower() != ",xy,")
            continue;
        const QList<QByteArray> f = lineFrom(text, at + 11).split(',');
        if (f.size() < 10)
            continue;
        RasterMapPoint p;
        int latDegrees = 0, lonDegrees = 0;
        double latMinutes = 0, lonMinutes = 0;
        char latHemisphere = 0, lonHemisphere = 0;
        if (!readInt(f[0], p.x) || !readInt(f[1], p.y) || !readInt(f[4], latDegrees) || !readDouble(f[5], latMinutes) ||
            !readHemisphere(f[6], latHemisphere) || !readInt(f[7], lonDegrees) || !readDouble(f[8], lonMinutes) ||
            !readHemisphere(f[9], lonHemisphere))
            continue;
        // The sign is applied after the minutes are added, so 33 degrees 30 minutes S becomes
        // -33.5 and not -32.5.
        p.latitude = latDegrees + latMinutes / 60.0;
        if (latHemisphere == 'S' || latHemisphere == 's')
            p.latitude = -p.latitude;
        p.longitude = lonDegrees + lonMinutes / 60.0;
        if (lonHemisphere == 'W' || lonHemisphere == 'w')
            p.longitude = -p.longitude;
        points.append(p);
    }
    return points;
}

QString imageName(const QByteArray& text)
{
    qsizetype start = 0;
    for (int line = 0; line < 2; ++line) {
        start = text.indexOf('\n', start);
        if (start < 0)
            return QString();
        ++start;
    }
    if (text.indexOf('\n', start) < 0)
        return QString(); // fewer than three line ends
    const QString line = QString::fromUtf8(lineFrom(text, start));
    // Counted on the whole line, folder included and before trimming; "a.png" just passes.
    if (line.size() < 5)
        return QString();
    // Only the base name counts, whether the file gives a Windows or a POSIX folder.
    const QString base = line.mid(std::max(line.lastIndexOf('/'), line.lastIndexOf('\\')) + 1).trimmed();
    // These would make the joined path name a folder instead of an image.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    return base;
}

bool calibrate(const QByteArray& text, const QSize& imageSize, RasterMapInfo& info)
{
    info.points = readPoints(text);
    if (info.points.size() <= 2 || imageSize.isEmpty())
        return false;
    const qint64 w = imageSize.width(), h = imageSize.height();
    info.imageRect = QRect(0, 0, int(w), int(h));
    const qint64 cx = w / 2, cy = h / 2;
    // Starts at the squared image diagonal, so a point at least that far from the centre never
    // becomes the reference. For 1000 x 800 the limit is 1640000: a point at (2000, 400) has
    // 2250000 and is passed over. On a tie the earlier point wins.
    qint64 best = w * w + h * h;
    const RasterMapPoint* ref = nullptr;
    for (const RasterMapPoint& p : info.points) {
        const qint64 dx = p.x - cx, dy = p.y - cy;
        const qint64 d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            ref = &p;
        }
    }
    if (!ref)
        return false;
    info.referenceX = ref->x;
    info.referenceY = ref->y;
    info.referenceLatitude = ref->latitude;
    info.referenceLongitude = ref->longitude;
    info.xScale = scaleOf(info.points, *ref, [](const RasterMapPoint& p) { return p.x; },
                          [](const RasterMapPoint& p) { return p.longitude; });
    info.yScale = scaleOf(info.points, *ref, [](const RasterMapPoint& p) { return p.y; },
                          [](const RasterMapPoint& p) { return p.latitude; });
    // Written as !(x > 0) so that NaN fails too. The box below divides by both scales, and a scale
    // is zero when all points share one longitude or latitude.
    if (!(info.xScale > 0) || !(info.yScale > 0) || !std::isfinite(info.xScale) || !std::isfinite(info.yScale))
        return false;

    // The reference's distances from the left and top edges, turned into degrees, are laid off on
    // both sides of it. With x 500, 1000 pixels per degree and longitude 8.0 the box runs from 7.5
    // to 8.5, that is 27000 to 30600.
    int lonLow = arcSeconds(info.referenceLongitude - info.referenceX / info.xScale);
    int lonHigh = arcSeconds(info.referenceLongitude + info.referenceX / info.xScale);
    int latLow = arcSeconds(info.referenceLatitude - info.referenceY / info.yScale);
    int latHigh = arcSeconds(info.referenceLatitude + info.referenceY / info.yScale);

    // The corners the file lists ("MMPLL,<n>,<longitude>,<latitude>") narrow the box.
    double minLon = info.referenceLongitude, maxLon = minLon;
    double minLat = info.referenceLatitude, maxLat = minLat;
    bool cornerRead = false;
    // Corner values are signed decimal degrees without a hemisphere letter. The extremes start at
    // the reference, so a side with no corner beyond it stays equal to it and is left alone below.
    for (qsizetype at = text.indexOf("MMPLL"); at >= 0; at = text.indexOf("MMPLL", at + 10)) {
        QList<QByteArray> f = lineFrom(text, at).split(',');
        if (f.size() < 4)
            continue;
        double lon = 0, lat = 0;
        if (!readDouble(f[2], lon) || !readDouble(f[3], lat))
            continue;
        cornerRead = true;
        minLon = std::min(minLon, lon);
        maxLon = std::max(maxLon, lon);
        minLat = std::min(minLat, lat);
        maxLat = std::max(maxLat, lat);
    }
    if (cornerRead) {
        // A corner can only pull a side inward. In a box of 27000 to 30600, a lowest longitude of
        // 7.75 moves the low side to 27900, while 7.0 gives 25200, lies outside and is ignored.
        const auto narrow = [](int& side, double extreme, double reference, int low, int high) {
            const int s = arcSeconds(extreme);
            if (extreme != reference && s >= std::min(low, high) && s <= std::max(low, high))
                side = s;
        };
        // Copies of the first box, because narrow() changes the sides in place and each test must
        // run against the unchanged limits.
        const int lo0 = lonLow, hi0 = lonHigh, la0 = latLow, lh0 = latHigh;
        narrow(lonLow, minLon, info.referenceLongitude, lo0, hi0);
        narrow(lonHigh, maxLon, info.referenceLongitude, lo0, hi0);
        narrow(latLow, minLat, info.referenceLatitude, la0, lh0);
        narrow(latHigh, maxLat, info.referenceLatitude, la0, lh0);
    }
    // A reference with negative pixel coordinates swaps the sides; covers() needs low before high.
    info.longitudeLow = std::min(lonLow, lonHigh);
    info.longitudeHigh = std::max(lonLow, lonHigh);
    info.latitudeLow = std::min(latLow, latHigh);
    info.latitudeHigh = std::max(latLow, latHigh);
    return true;
}

bool read(const QString& mapFile, const QString& mapsFolder, RasterMapInfo& info)
{
    QFile file(mapFile);
    // A missing file has size 0 and stops here as well.
    if (file.size() <= 0 || file.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.read(kMaxFileSize);
    if (text.isEmpty())
        return false;
    const QString name = imageName(text);
    if (name.isEmpty())
        return false;
    info.imageFile = mapsFolder + name;
    info.mapFile = QFileInfo(mapFile).absoluteFilePath();
    // The size from the header only; the image is loaded when the map is chosen.
    QImageReader reader(info.imageFile);
    // The size is invalid when the image is missing or its header cannot be read, which drops the
    // map before calibrate() needs the centre.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return false;
    return calibrate(text, size, info);
}

} // namespace RasterMapFile
