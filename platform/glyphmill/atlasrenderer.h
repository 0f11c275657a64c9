#pragma once

#include "platform/glyphmill/atlasformat.h"

#include <QImage>
#include <QRect>

#include <array>
#include <functional>

// Renders the letters of one font key into an atlas: a 16 x 16 grid of cells, each
// letter in the text colour with an outline of the border width in the border colour, on a
// transparent ground. A letter's rectangle is its advance width by the font's line height; the
// outline and the letter's overhang stay inside that rectangle grown by three borders to the
// right and downward, and that grown box never reaches the next cell.
struct GlyphAtlas
{
    QImage image;
    std::array<QRect, glyphatlas::kLetterCount> letters;
};

// `progress` is called with the share of letters done, 0 to 99.
GlyphAtlas renderAtlas(const glyphatlas::FontKey& key, const QString& family,
                       const std::function<void(int)>& progress);
