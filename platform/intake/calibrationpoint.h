#pragma once

#include <QMetaType>
#include <QVector>

#include <cstdint>

// One calibration point of a patrol recorder: a spot on an overview camera's image and the pan
// and tilt at which the pan-tilt camera looks at it. Seven 32-bit integers, the same bytes
// wherever the record travels.
struct sCalibrationPoint
{
    std::int32_t number = 0; // running number in its list
    std::int32_t x = 0;      // image column, pixels
    std::int32_t y = 0;      // image row, pixels
    std::int32_t pan = 0;    // hundredths of a degree
    std::int32_t tilt = 0;   // hundredths of a degree
    std::int32_t zone = 0;
    std::int32_t state = 0;  // 0 not yet calibrated, 1 calibrated
};
static_assert(sizeof(sCalibrationPoint) == 28, "the calibration record is seven 32-bit integers");

Q_DECLARE_METATYPE(sCalibrationPoint)
