// Arrows, tree branches, the size grip and the dock resize handle of the application style.
#include "widgets/style/orbstyle.h"

#include "widgets/style/paintutil.h"

#include <QPainter>
#include <QStyleOption>

using namespace orbpaint;

// Paints small markers from plain geometry derived from the option's rectangle. The filled arrow
// is shared: combo and spin boxes call it directly with a copied option, whose rectangle sets its
// size and whose enabled flag sets its colour. Tree branches are built from separate line pieces
// that meet at the cell's centre or at the edge of the expander box. Header arrows, the size grip
// and the resize handle stand on their own.
void OrbStyle::drawIndicatorArrow(const QStyleOption* opt, QPainter* p, Direction dir) const
{
    const QRectF r(opt->rect);
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    QPointF tri[3];
    switch (dir) {
    // The middle point is the tip and the other two form the opposite side. In a 10 by 6 rectangle
    // at the origin, Down gives (10, 0), (5, 6) and (0, 0).
    case Down:
        tri[0] = {x + w, y}, tri[1] = {x + w / 2, y + h}, tri[2] = {x, y};
        break;
    case Up:
        tri[0] = {x + w, y + h}, tri[1] = {x + w / 2, y}, tri[2] = {x, y + h};
        break;
    case Left:
        tri[0] = {x + w, y}, tri[1] = {x, y + h / 2}, tri[2] = {x + w, y + h};
        break;
    case Right:
        tri[0] = {x, y}, tri[1] = {x + w, y + h / 2}, tri[2] = {x, y + h};
        break;
    }
    // Naming the colour group overrides the palette's current one, so arrows in an inactive window
    // keep their active colour.
    const QPalette::ColorGroup group = (opt->state & State_Enabled) ? QPalette::Active : QPalette::Disabled;
    p->setPen(Qt::NoPen);
    p->setBrush(opt->palette.color(group, QPalette::Highlight));
    p->drawPolygon(tri, 3);
}

void OrbStyle::drawIndicatorHeaderArrow(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(opt);
    if (!header || header->sortIndicator == QStyleOptionHeader::None)
        return;
    const QRect r = proxy()->subElementRect(SE_HeaderArrow, opt, w);
    // The triangle covers about two thirds of the width: with r from 0 to 11, c is 11 - 4 = 7. The
    // right angle is at the top left for SortUp and at the bottom left otherwise.
    const int c = r.right() - (r.right() - r.left() + 1) / 3;
    QPoint tri[3];
    if (header->sortIndicator == QStyleOptionHeader::SortUp) {
        tri[0] = {r.left(), r.top()}, tri[1] = {c, r.top()}, tri[2] = {r.left(), r.bottom()};
    } else {
        tri[0] = {r.left(), r.top()}, tri[1] = {r.left(), r.bottom()}, tri[2] = {c, r.bottom()};
    }
    p->setPen(Qt::NoPen);
    p->setBrush(withAlpha(role(opt, QPalette::Button), 200));
    p->drawPolygon(tri, 3);
}

void OrbStyle::drawIndicatorBranch(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    const QRect& r = opt->rect;
    const int cx = r.left() + r.width() / 2;
    const int cy = r.top() + r.height() / 2;
    const QColor light = role(opt, QPalette::Light);
    const bool children = opt->state & State_Children;
    const bool enabled = opt->state & State_Enabled;
    // Top left corner of the 8 pixel expander box around the centre. For a 20 by 20 cell at the
    // origin the centre is (10, 10) and the box starts at (6, 6).
    const int bx = cx - 4, by = cy - 4;

    if (children) {
        if (opt->state & State_Open) {
            if (enabled)
                p->setPen(QColor(Qt::blue));
        } else {
            if (enabled)
                p->setPen(QColor(Qt::red));
            // The vertical stroke turns the minus below into a plus, so a closed node shows plus
            // and an open one minus.
            p->drawLine(bx + 4, by + 2, bx + 4, by + 6);
        }
        p->drawLine(bx + 2, by + 4, bx + 6, by + 4);
        p->setPen(light);
        p->setBrush(Qt::NoBrush);
        p->drawRect(bx, by, 8, 8);
    }

    if (opt->state & State_Item) {
        // The connector points towards the item, which lies to the left in right-to-left layouts.
        // It starts at the box if there is one, so that no line crosses the sign.
        if (opt->direction == Qt::RightToLeft)
            p->fillRect(corners(r.left(), cy, children ? bx - 1 : cx, cy), light);
        else
            p->fillRect(corners(children ? bx + 8 : cx, cy, r.right(), cy), light);
    }
    // Runs to the bottom of the cell, so the line carries on into the next row when another
    // sibling follows.
    if (opt->state & State_Sibling)
        p->fillRect(corners(cx, children ? by + 8 : cy, cx, r.bottom()), light);
    // Links up to the row above. It stops at cy - 1, where the sibling line takes over, or just
    // above the box.
    if (opt->state & (State_Open | State_Children | State_Item | State_Sibling))
        p->fillRect(corners(cx, r.top(), cx, children ? by - 1 : cy - 1), light);
}

void OrbStyle::drawSizeGrip(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    hintsOn(p);
    const QRectF r(opt->rect.x(), opt->rect.y(), opt->rect.width() - 1, opt->rect.height() - 1);
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const QColor light = role(opt, QPalette::Light);
    p->fillRect(r, linear(r.bottomLeft(), r.topRight(), {{0, light}, {1, light.darker(200)}}));
    p->setPen(squarePen(opt->palette.brush(QPalette::Window), 2));
    // The diagonal follows the corner to corner line, moved down by half a pixel. The disc comes
    // after it and covers its middle.
    p->drawLine(QPointF(x, y + h + 0.5), QPointF(x + w, y + 0.5));
    p->setBrush(opt->palette.brush(QPalette::Highlight));
    // Starting a quarter in and spanning half the size centres the disc: with w at 16 it runs from
    // x + 4 to x + 12.
    p->drawEllipse(QRectF(x + w / 4, y + h / 4, w / 2, h / 2));
}

void OrbStyle::drawIndicatorDockWidgetResizeHandle(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    hintsOn(p);
    const QRectF r(opt->rect.x() + 1, opt->rect.y() + 1, opt->rect.width() - 2, opt->rect.height() - 2);
    const QColor dark = role(opt, QPalette::Dark);
    p->setPen(dark);
    p->setBrush(
        linear(r.topLeft(), r.bottomLeft(), {{0, dark}, {0.5, role(opt, QPalette::Light)}, {1, dark}}));
    p->drawPath(buttonPanelPath(r, 2, 2));
}
