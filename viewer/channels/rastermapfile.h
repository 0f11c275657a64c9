#pragma once

#include "viewer/ovfront_export.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QVector>

// One calibration point of a scanned map: an image pixel and its place in degrees (south and
// west negative).
struct RasterMapPoint
{
    int x = 0;
    int y = 0;
    double latitude = 0;
    double longitude = 0;
};

// One usable scanned map: its image, the calibration nearest the image centre, its scales in
// pixels per degree and the box it covers in arc-seconds.
struct RasterMapInfo
{
    QString imageFile;
    QString mapFile;
    int referenceX = 0;
    int referenceY = 0;
    int longitudeLow = 0;
    int latitudeLow = 0;
    int longitudeHigh = 0;
    int latitudeHigh = 0;
    QRect imageRect = QRect(0, 0, -1, -1);
    double referenceLatitude = 0;
    double referenceLongitude = 0;
    double yScale = 0;
    double xScale = 0;
    QVector<RasterMapPoint> points;

    // The box holds the point (arc-seconds), its edges included.
    bool covers(int latitude, int longitude) const
    {
        return longitude >= longitudeLow && longitude <= longitudeHigh && latitude >= latitudeLow &&
               latitude <= latitudeHigh;
    }
};

// Reads calibration (".map") files of scanned maps. The image a file names is looked for by its
// base name inside the maps folder only, whatever folder the file gives.
namespace RasterMapFile {

// A calibration file larger than this is not read.
constexpr qint64 kMaxFileSize = 1 << 20;

// The calibration points of a file's text; lines may end in CR LF or LF. Lines that do not read
// completely are skipped.
OVFRONT_EXPORT QVector<RasterMapPoint> readPoints(const QByteArray& text);
// The image name a file's text gives on its third line reduced to its base name; empty when
// there is none.
OVFRONT_EXPORT QString imageName(const QByteArray& text);
// Fills everything but the file names from the text and the image size; false when the map is
// not usable (fewer than three points, no reference point, a scale that comes out zero).
OVFRONT_EXPORT bool calibrate(const QByteArray& text, const QSize& imageSize, RasterMapInfo& info);
// Reads one ".map" file with the image beside it in `mapsFolder` (ending in a slash); false when
// the file is not usable.
OVFRONT_EXPORT bool read(const QString& mapFile, const QString& mapsFolder, RasterMapInfo& info);

} // namespace RasterMapFile
