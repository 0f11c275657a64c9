// Tab bar tabs, header sections and dock widget titles of the application style.
#include "widgets/style/orbstyle.h"

#include "widgets/style/paintutil.h"

#include <QPainter>
#include <QStyleOption>

using namespace orbpaint;

// Paints tabs, header sections and dock titles as a gradient band whose corners depend on the
// item's place in its row, with lines, glow and text around it. Backgrounds and labels of tabs and
// headers are separate methods, so the background has to be painted before the label. A dock title
// does both in one call. Tab and label methods draw nothing for an unexpected option type, while
// the header and dock backgrounds still paint without the specific option.
void OrbStyle::drawTabBarTab(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt);
    if (!tab)
        return;
    hintsOn(p);
    const QRect& r = opt->rect;
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    // Middle row of the tab, where the gradient ends: for y1 = 0 and y2 = 23 it is 23 - 12 = 11.
    // The lower half lies beyond the last stop.
    const int mid = y2 - (y2 - y1 + 1) / 2;
    const QColor light = role(opt, QPalette::Light);

    QPainterPath outline;
    QList<QLine> lines;
    // Each case pairs the outline with the edge lines that fit it. The first tab's top line starts
    // 5 pixels in to clear the rounded corner and the last tab mirrors this; a middle tab has just
    // the top line, and a lone tab just its sides.
    switch (tab->position) {
    case QStyleOptionTab::Beginning:
        outline = buttonPanelPath(QRectF(r), 5, 10, 0, 0);
        lines = {QLine(x1 + 5, y1, x2, y1), QLine(x1, y1 + 5, x1, y2 - 1)};
        break;
    case QStyleOptionTab::End:
        outline = buttonPanelPath(QRectF(r), 0, 0, 5, 10);
        lines = {QLine(x1, y1, x2 - 5, y1), QLine(x2, y1 + 5, x2, y2 - 1)};
        break;
    case QStyleOptionTab::OnlyOneTab:
        outline = buttonPanelPath(QRectF(r), 6, 15);
        lines = {QLine(x1, y1 + 5, x1, y2 - 1), QLine(x2, y1 + 5, x2, y2 - 1)};
        break;
    default:
        outline.addRect(QRectF(r));
        lines = {QLine(x1, y1, x2, y1)};
        break;
    }
    // The edge lines first; the gradient fill of the outline then goes over them.
    p->setPen(light.lighter(200));
    p->drawLines(lines);
    p->fillPath(outline, linear(QPointF(x1, y1), QPointF(x1, mid),
                                {{0, light.lighter(150)}, {0.7, light}, {1, light.darker(200)}}));

    const bool selected = opt->state & State_Selected;
    // An unselected tab measures its focus band from the whole tab, a selected one from the
    // smaller glow area.
    QRect focusBase = r;
    if (selected) {
        focusBase = corners(x1 + 1, y1 + 2, x2 - 2, y2 - 1);
        const QColor highlight = role(opt, QPalette::Highlight);
        p->fillRect(focusBase,
                    linear(QPointF(focusBase.left(), focusBase.top()),
                           QPointF(focusBase.right(), focusBase.top()),
                           {{0, withAlpha(highlight, 0)}, {0.5, highlight}, {1, withAlpha(highlight, 0)}}));
    }
    if (opt->state & State_HasFocus) {
        QStyleOption band = *opt;
        // For a tab from (0, 0) to (79, 23) the band goes from (4, 2) to (74, 22) when selected,
        // and from (3, 0) to (76, 11) when not, so it stays in the upper half.
        band.rect =
            corners(focusBase.left() + 3, focusBase.top(), focusBase.right() - 3, selected ? y2 - 1 : mid);
        // Going through the control element lets a proxy replace the band; this style paints it
        // with drawRubberBand, the same look as the focus rectangle.
        proxy()->drawControl(CE_RubberBand, &band, p, w);
    }
}

void OrbStyle::drawTabBarTabLabel(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(opt)) {
        p->setPen(role(opt, QPalette::ButtonText));
        p->drawText(opt->rect, Qt::AlignCenter, tab->text);
    }
}

void OrbStyle::drawHeader(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    // May be null, and the code below allows for that: the section is then treated as horizontal
    // and as the only one.
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(opt);
    const QRect& r = opt->rect;
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    const QColor light = role(opt, QPalette::Light);
    if (opt->state & State_Sunken) {
        p->fillRect(
            r, linear(QPointF(x1, y1), QPointF(x1, y2 - 1),
                      {{0, role(opt, QPalette::Window)}, {0.6, light}, {1, role(opt, QPalette::Button)}}));
    } else {
        p->fillRect(r, opt->palette.brush(QPalette::Dark));
        hintsOn(p);
        // The band ends at y1 + 9 whatever the section's height, so the dark fill stays visible
        // beneath it in taller sections.
        const QRectF band(corners(x1, y1, x2 - 2, y1 + 9));
        QPainterPath shape;
        const bool horizontal = !header || header->orientation == Qt::Horizontal;
        const auto position = header ? header->position : QStyleOptionHeader::OnlyOneSection;
        // Vertical headers ignore the position and round both ends in each section. Horizontal
        // ones round just the outer ends of the row, so neighbouring bands join up.
        if (!horizontal) {
            shape = buttonPanelPath(band, 0, 15);
        } else {
            switch (position) {
            case QStyleOptionHeader::Beginning:
                shape = buttonPanelPath(band, 0, 15, 0, 0);
                break;
            case QStyleOptionHeader::Middle:
                shape.addRect(band);
                break;
            case QStyleOptionHeader::End:
                shape = buttonPanelPath(band, 0, 0, 0, 15);
                break;
            default:
                shape = buttonPanelPath(band, 0, 15);
                break;
            }
        }
        p->fillPath(shape, linear(QPointF(x1, y1), QPointF(x1, y1 + 9),
                                  {{0, light.lighter(150)}, {0.7, light}, {1, light.darker(200)}}));
    }
    // The outline is drawn last in both states, so the fills cannot cover it. It is one pixel
    // short at the right and bottom because a one pixel pen draws that far past the rectangle.
    p->setPen(light);
    p->setBrush(Qt::NoBrush);
    p->drawRect(corners(x1, y1, x2 - 1, y2 - 1));
}

void OrbStyle::drawHeaderLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(opt);
    if (!header)
        return;
    // A pressed section has a lighter gradient behind it, so its text changes colour along with
    // the background that drawHeader paints.
    p->setPen((opt->state & State_Sunken) ? role(opt, QPalette::WindowText)
                                          : role(opt, QPalette::Light).lighter(150));
    p->drawText(proxy()->subElementRect(SE_HeaderLabel, opt, w), Qt::AlignCenter, header->text);
}

void OrbStyle::drawDockWidgetTitle(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    hintsOn(p);
    const QRect& r = opt->rect;
    // Covers the upper 60 percent: a title 25 pixels high gets a band of 25 - 10 = 15. Dividing by
    // 2.5 keeps the fraction, which QRectF can hold.
    const QRectF band(r.x(), r.y(), r.width(), r.height() - r.height() / 2.5);
    const QColor button = role(opt, QPalette::Button);
    p->fillPath(buttonPanelPath(band, 1, 8), linear(band.topLeft(), band.bottomLeft(),
                                                    {{0, button.darker(120)},
                                                     {0.15, button.darker(150)},
                                                     {0.5, button.darker(200)},
                                                     {1, button.darker(600)}}));
    p->setPen(role(opt, QPalette::Dark));
    p->setBrush(Qt::NoBrush);
    p->drawRect(corners(r.left() + 1, r.top() + 1, r.right() - 1, r.bottom() - 1));
    // The text goes on last, over band and frame, starting 5 pixels in from the left. The
    // WindowText role makes drawItemText use that colour instead of the dark frame pen. Without a
    // dock option just the band and frame appear.
    if (const auto* dock = qstyleoption_cast<const QStyleOptionDockWidget*>(opt))
        drawItemText(p, corners(r.left() + 5, r.top(), r.right(), r.bottom()),
                     Qt::AlignLeft | Qt::AlignVCenter, opt->palette, true, dock->title, QPalette::WindowText);
}
