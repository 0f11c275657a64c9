/*
 * Places text strips one after another from a rectangle's top or bottom edge, by a used height
 * kept per stack.
 */
#include "render/image/drawpaintermarkup.h"

cDrawPainterMarkup::cDrawPainterMarkup(const QRect& geometry) : mGeometry(geometry) {}

QRect cDrawPainterMarkup::allocateFrom(int type, int height)
{
    const int left = mGeometry.left() + kSideMargin;
    const int right = mGeometry.right() - kSideMargin;
    if (type < 0 || type >= kStackCount)
        return QRect(QPoint(left, 0), QPoint(right, height - 1));
    int& used = mUsed[type];
    QRect strip;
    if (type < 3) {
        const int top = mGeometry.top() + used;
        strip = QRect(QPoint(left, top), QPoint(right, top + height - 1));
    } else {
        // With bottom 575 and height 30 the first strip spans rows 546 to 575; the next ends at
        // 545.
        const int bottom = mGeometry.bottom() - used;
        strip = QRect(QPoint(left, bottom - height + 1), QPoint(right, bottom));
    }
    used += height;
    return strip;
}
