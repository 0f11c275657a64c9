#pragma once

#include "render/drawengine_export.h"

#include <QRect>
#include <QRgb>
#include <QSize>

// The dotted gradient shared by the engines that write pixels themselves: `rect` is filled with
// `edge`, and every second pixel of every second row (counted from the right and bottom ends)
// is blended toward `centre` by its larger axis distance from the centre. Pixels are 32-bit
// ARGB words, rows `bytesPerLine` apart; only the part of `rect` inside `imageSize` is written.
DRAWENGINE_EXPORT void fillGradientPixels(uchar* bits, qsizetype bytesPerLine, const QSize& imageSize,
                                          const QRect& rect, QRgb edge, QRgb centre);
