#pragma once

#include "render/drawengine_export.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

class cDrawFontMap;

// Where every engine puts a line of text of `textSize` in `rect` for the alignment `flags` (only
// the low byte counts): bottom and right put the text one row or column short of the edge.
DRAWENGINE_EXPORT QPoint textOrigin(const QRect& rect, int flags, const QSize& textSize);

// Letters past this are off any screen: a pen stops there instead of running past int.
constexpr qint64 kTextFarAway = qint64(1) << 24;

// The size of a line of the font map's atlas letters (`bytes` in the atlas' code page): every
// letter's width with the border after it, and the tallest letter; the width stops at kTextFarAway.
DRAWENGINE_EXPORT QSize atlasLineSize(const QByteArray& bytes, const cDrawFontMap& fontMap);
