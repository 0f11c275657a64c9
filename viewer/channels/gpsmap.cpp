/*
 * Defines the map base's default lifetime and unpacks positions from variants.
 */
#include "viewer/channels/gpsmap.h"

#include <QVariant>

GPSMap::GPSMap() = default;

GPSMap::~GPSMap() = default;

QGeoPositionInfo positionOf(const QVariant& data)
{
    return data.canConvert<QGeoPositionInfo>() ? data.value<QGeoPositionInfo>() : QGeoPositionInfo();
}
