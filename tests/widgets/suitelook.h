#pragma once

#include <QColor>
#include <QImage>

// Helpers of the widget library's tests. Linking suitelook.cpp puts the suite's look on the
// test application before any test runs: the pinned test font (DejaVu Sans, so text widths are
// the same everywhere) and OrbStyle with its palette.
namespace orbtest {

// Largest difference of the red, green, blue and alpha channels.
int colorDistance(const QColor& a, const QColor& b);

// Average of red, green and blue.
int brightness(const QColor& c);

// True when the colour is clearly blue-tinted, as the suite's highlight is.
bool isBluish(const QColor& c);

// Number of pixels that differ between two images of the same size.
int differingPixels(const QImage& a, const QImage& b);

} // namespace orbtest
