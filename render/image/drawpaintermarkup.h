#pragma once

#include "render/drawengine_export.h"

#include <QRect>
#include <QSize>

#include <array>

// Hands out horizontal strips of a painter's rectangle for lines of text: stacks 0 to 2 grow
// downward from the top, stacks 3 to 5 upward from the bottom, each with its own used height.
class DRAWENGINE_EXPORT cDrawPainterMarkup
{
public:
    static constexpr int kStackCount = 6;
    // Strips keep this far from the left and right edges.
    static constexpr int kSideMargin = 8;

    explicit cDrawPainterMarkup(const QRect& geometry = QRect());

    const QRect& geometry() const { return mGeometry; }
    void setGeometry(const QRect& geometry) { mGeometry = geometry; }
    QSize size() const { return mGeometry.size(); }

    // The next strip of `height` rows of stack `type`; any other type gives a strip at the top
    // of the coordinate space and records nothing.
    QRect allocateFrom(int type, int height);

private:
    QRect mGeometry;
    std::array<int, kStackCount> mUsed{};
};
