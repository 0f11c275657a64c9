#pragma once

#include "render/drawengine_export.h"

#include <QPoint>
#include <QRect>
#include <QSize>

// Where every engine puts a line of text of `textSize` in `rect` for the alignment `flags` (only
// the low byte counts): bottom and right put the text one row or column short of the edge.
DRAWENGINE_EXPORT QPoint textOrigin(const QRect& rect, int flags, const QSize& textSize);
