#pragma once

#include "platform/intake/calibrationpoint.h"

#include <QVector>

// Calibration lists shared by the mesh and pixel-map tests.
namespace meshfixtures {

inline sCalibrationPoint point(int x, int y, int pan, int tilt, int zone = 1, int state = 1)
{
    static int number = 0;
    return sCalibrationPoint{++number, x, y, pan, tilt, zone, state};
}

// A square of one zone, (10, 10) to (100, 100): pan 1000 on the left, 5000 on the right, tilt
// 2000 at the top, 6000 at the bottom; led by a point that is not calibrated yet.
inline QVector<sCalibrationPoint> square(int leftPan = 1000, int rightPan = 5000)
{
    return {point(5, 5, 0, 0, 1, 0), point(10, 10, leftPan, 2000), point(100, 10, rightPan, 2000),
            point(100, 100, rightPan, 6000), point(10, 100, leftPan, 6000)};
}

} // namespace meshfixtures
