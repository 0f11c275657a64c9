#pragma once

#include "viewer/ovfront_export.h"

#include <QGeoPositionInfo>
#include <QObject>
#include <QSize>

class cDrawImg;

// A map back end of the GPS painter: told the view's size and each new position, it draws the map
// around the position into an image.
class OVFRONT_EXPORT GPSMap : public QObject
{
    Q_OBJECT

public:
    GPSMap();
    ~GPSMap() override;

    virtual void resize(const QSize& size) = 0;
    virtual void setPosition(const QGeoPositionInfo& position) = 0;
    virtual void draw(cDrawImg* target) = 0;

    const QGeoPositionInfo& position() const { return mPosition; }

protected:
    QGeoPositionInfo mPosition;
};

// The position a channel's data holds; an invalid one when it holds none.
OVFRONT_EXPORT QGeoPositionInfo positionOf(const QVariant& data);
