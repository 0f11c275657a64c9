#pragma once

#include "platform/intake/patrol.h"

#include <QColor>
#include <QImage>

// Overview cameras for the patrol tests: a camera whose corner pixels are calibrated to the given
// pans (left and right edge) and tilts 1000 (top) and 5000 (bottom), so that its map spans exactly
// those angles; and a picture with a colour ramp to see where it lands.
namespace patrolfixtures {

inline QVector<sCalibrationPoint> cornerPoints(int w, int h, int leftPan, int rightPan)
{
    return {sCalibrationPoint{1, 0, 0, leftPan, 1000, 1, 1}, sCalibrationPoint{2, w - 1, 0, rightPan, 1000, 1, 1},
            sCalibrationPoint{3, w - 1, h - 1, rightPan, 5000, 1, 1},
            sCalibrationPoint{4, 0, h - 1, leftPan, 5000, 1, 1}};
}

inline QImage ramp(int w, int h, QColor from, QColor to)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double t = w > 1 ? double(x) / (w - 1) : 0.0;
            const double shade = 0.6 + 0.4 * (h > 1 ? double(y) / (h - 1) : 0.0);
            image.setPixelColor(x, y,
                                QColor(int((from.red() * (1 - t) + to.red() * t) * shade),
                                       int((from.green() * (1 - t) + to.green() * t) * shade),
                                       int((from.blue() * (1 - t) + to.blue() * t) * shade)));
        }
    return image;
}

inline PatrolChannelPanorama camera(int number, int w, int h, int leftPan, int rightPan,
                                    QColor from = QColor(40, 90, 200), QColor to = QColor(230, 170, 40))
{
    return PatrolChannelPanorama{number, cornerPoints(w, h, leftPan, rightPan), ramp(w, h, from, to)};
}

} // namespace patrolfixtures
