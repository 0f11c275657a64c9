#pragma once

#include "render/drawengine_export.h"

#include <QImage>
#include <QRect>
#include <QString>

class cDrawFontMap;

// Text drawn with a plain font when there is no glyph atlas at all: a transparent picture of
// `rect`'s size (at most `limit`) holding the text as QPainter lays it out for `flags`, in the
// family, size and colour the font map was asked for. Null for an empty rectangle.
DRAWENGINE_EXPORT QImage plainTextPicture(const QRect& rect, int flags, const QString& text,
                                          const cDrawFontMap& fontMap, const QSize& limit);
