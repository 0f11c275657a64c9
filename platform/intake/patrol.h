#pragma once

#include "platform/intake/calibrationpoint.h"

#include <QImage>
#include <QMetaType>
#include <QRect>
#include <QVector>

#include <cstdint>

// What a patrol channel sends: track data and panorama data. Angles are in hundredths of a
// degree; rectangles hold inclusive left, top, right and bottom (pans left and right, tilts top
// and bottom).

// The tracked object: an area drawn translucent and a marker drawn as a box. Nine 32-bit
// integers (each rectangle as left, top, right, bottom).
struct PatrolChannelTrack
{
    QRect area;       // null (0, 0, -1, -1) when none
    QRect marker;
    std::int32_t status = -1; // -1 no track; status >> 3 picks the colour: 1 green, 2 yellow, 3 red
};
static_assert(sizeof(PatrolChannelTrack) == 36, "the track record is nine 32-bit integers");

inline bool operator==(const PatrolChannelTrack& a, const PatrolChannelTrack& b)
{
    return a.area == b.area && a.marker == b.marker && a.status == b.status;
}

// One overview camera's picture and its calibration points.
struct PatrolChannelPanorama
{
    int camera = 0;
    QVector<sCalibrationPoint> points;
    QImage image;
};

Q_DECLARE_METATYPE(PatrolChannelTrack)
Q_DECLARE_METATYPE(PatrolChannelPanorama)
