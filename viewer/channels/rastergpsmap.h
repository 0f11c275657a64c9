#pragma once

#include "viewer/channels/gpsmap.h"
#include "viewer/channels/rastermapfile.h"

#include <QImage>
#include <QList>
#include <QPoint>

#include <memory>

// Shows the position on scanned maps of the "Maps" folder of the program folder, each an image
// with a ".map" calibration file: the most detailed map covering the position is chosen and the
// part of it around the position drawn, with a marker telling a good fix from a poor one.
class OVFRONT_EXPORT RasterGPSMap : public GPSMap
{
    Q_OBJECT

public:
    // The position's attribute that carries the fix quality; below kGoodFix the fix is poor.
    static constexpr int kQualityAttribute = 1000;
    static constexpr int kGoodFix = 3;

    // `mapsFolder` empty: the "Maps" folder of the program folder.
    explicit RasterGPSMap(const QString& mapsFolder = QString());
    ~RasterGPSMap() override;

    void resize(const QSize& size) override;
    void setPosition(const QGeoPositionInfo& position) override;
    void draw(cDrawImg* target) override;

    const QString& mapsFolder() const { return mFolder; }
    bool mapsKnown() const { return mMapsKnown; }
    bool mapChosen() const { return mMapChosen; }
    const QList<RasterMapInfo>& maps() const { return mMaps; }
    // The chosen map (its image file names it) and where a place lies on its image.
    const RasterMapInfo& currentMap() const { return mCurrent; }
    QPoint pixelOf(double latitude, double longitude) const;
    // How many map images were loaded so far.
    int imageLoads() const { return mImageLoads; }

    // Reads the maps folder again.
    void scan();

private:
    void choose(int latitude, int longitude);

    QSize mViewSize = QSize(-1, -1);
    bool mMapsKnown = false;
    bool mMapChosen = false;
    QString mFolder;
    QImage mImage;
    RasterMapInfo mCurrent;
    QList<RasterMapInfo> mMaps;
    int mImageLoads = 0;
};
