// Frames and panels of the application style.
#include "widgets/style/orbstyle.h"

#include "widgets/style/paintutil.h"

#include <QPainter>
#include <QStyleOption>

using namespace orbpaint;

// Paints the borders and backgrounds that surround other content, mostly as one rounded path with
// the pen and brush taken from the palette. The group box frame follows the title rectangle that
// drawGroupBox also uses. The focus rectangle doubles as the rubber band, and its pen and brush
// deliberately outlive the call: drawComboBox paints its panel with them, so saving and restoring
// the painter there would change focused combo boxes.
void OrbStyle::drawFrame(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    hintsOn(p);
    p->setPen(role(opt, QPalette::Light));
    p->setBrush(opt->palette.brush(QPalette::Window));
    p->drawPath(buttonPanelPath(QRectF(opt->rect), 3, 3));

    const QRect in = opt->rect.adjusted(1, 1, -1, -1);
    // Runs up the left side and along the top, one pixel inside the border. A raised frame draws
    // it with the light pen still set from above.
    const QPoint topLeftEdge[] = {in.bottomLeft(), in.topLeft(), in.topRight()};
    p->setBrush(Qt::NoBrush);
    if (opt->state & State_Raised) {
        p->drawPolyline(topLeftEdge, 3);
    } else if (opt->state & State_Sunken) {
        // The dark line is drawn after this one, so the two corners they share end up dark.
        const QPoint bottomRightEdge[] = {in.bottomLeft(), in.bottomRight(), in.topRight()};
        p->setPen(role(opt, QPalette::Light).darker(200));
        p->drawPolyline(bottomRightEdge, 3);
        p->setPen(role(opt, QPalette::Dark));
        p->drawPolyline(topLeftEdge, 3);
    }
}

void OrbStyle::drawFrameDockWidget(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    hintsOn(p);
    p->setPen(squarePen(opt->palette.brush(QPalette::Light), pixelMetric(PM_DockWidgetFrameWidth, opt, w)));
    p->drawPath(buttonPanelPath(QRectF(opt->rect), 4, 4));
}

void OrbStyle::drawFrameGroupBox(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    hintsOn(p);
    p->setPen(squarePen(opt->palette.brush(QPalette::Light), 2));
    p->setBrush(Qt::NoBrush);
    int labelHeight = 0;
    if (const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt))
        labelHeight = proxy()->subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, w).height();
    const QRect& r = opt->rect;
    // The border starts halfway down the title, so the title sits across it. With r 100 high at y
    // 0 and a 20 pixel label, top is 10 and the height is 99 - 10 + 1 = 90, which still ends at
    // the bottom of r. Other option types get no offset.
    const int top = r.y() + labelHeight / 2;
    p->drawPath(buttonPanelPath(QRectF(r.x(), top, r.width(), r.bottom() - top + 1), 8, 8));
}

void OrbStyle::drawFrameLineEdit(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    hintsOn(p);
    const QRect& r = opt->rect;
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    QPainterPath ring = buttonPanelPath(QRectF(r), 6, 6);
    // Leaves a 3 pixel margin all round: for r of 100 by 24 at the origin, the inner shape runs
    // from (3, 3) to (97, 21).
    ring.addPath(buttonPanelPath(QRectF(x1 + 3, y1 + 3, x2 - (x1 + 3) - 2, y2 - (y1 + 3) - 2), 5, 5));
    // Odd-even filling turns the inner shape into a hole, so the fill colours the ring and leaves
    // the text area untouched.
    ring.setFillRule(Qt::OddEvenFill);
    p->setPen(Qt::NoPen);
    p->setBrush(linear(QPointF(x1, y1), QPointF(x2, y2),
                       {{0, role(opt, QPalette::Dark)}, {1, role(opt, QPalette::Light)}}));
    p->drawPath(ring);
}

void OrbStyle::drawFrameFocusRect(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    const QColor highlight = role(opt, QPalette::Highlight);
    p->setPen(highlight.darker(200));
    p->setBrush(withAlpha(highlight, 80));
    // A one pixel outline reaches one pixel past the rectangle's width and height, so trimming the
    // right and bottom keeps it inside opt->rect.
    p->drawRect(opt->rect.adjusted(1, 0, -1, -1));
}

void OrbStyle::drawRubberBand(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    drawFrameFocusRect(opt, p, w);
}

void OrbStyle::drawPanelMenuBar(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    const QRect& r = opt->rect;
    p->setPen(Qt::NoPen);
    p->setBrush(role(opt, QPalette::Window));
    p->drawRect(r);
    p->setPen(role(opt, QPalette::Light));
    p->drawLine(r.bottomLeft(), r.bottomRight());
}

void OrbStyle::drawOrbTabPanelFrame(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    hintsOn(p);
    p->setPen(role(opt, QPalette::Button));
    p->setBrush(role(opt, QPalette::Window));
    // The same radii as a lone tab panel button has in drawOrbTabPanelButton, so the two shapes
    // match.
    p->drawPath(buttonPanelPath(QRectF(opt->rect), 0, 12, 0, 12));
}
