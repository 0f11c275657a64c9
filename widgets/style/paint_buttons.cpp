// Buttons, check boxes and radio buttons of the application style.
#include "widgets/style/orbstyle.h"

#include "widgets/style/orbstyleoption.h"
#include "widgets/style/paintutil.h"

#include <QPainter>
#include <QRadialGradient>
#include <QStyleOption>

using namespace orbpaint;

// Paints button-like controls in layers: a base shape first, then a gradient chosen from the state
// flags, then marks or text on top. A push button draws its outer shape and passes an inset copy
// of its option through proxy() to the bevel primitive, so a proxy style can replace the interior.
// Check box and radio button labels share one helper that asks the style for their geometry.
// Nothing here saves or restores the painter, so pen and brush stay in force for the next step and
// for the caller; drawSpinBox depends on that after drawPanelButtonBevel.
void OrbStyle::drawPushButton(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    if (opt->rect.isEmpty())
        return;
    hintsOn(p);
    p->setPen(role(opt, QPalette::Light));
    if (opt->state & State_HasFocus)
        p->setBrush(role(opt, QPalette::Highlight));
    p->drawPath(buttonPanelPath(QRectF(opt->rect), 5, 5));

    // The bevel sits 3 pixels inside, so a focused button keeps a light-blue rim around it.
    QStyleOptionButton bevel;
    // A real button option is copied whole, so its text and features also reach a proxy's bevel.
    // For another option type the bevel keeps its defaults apart from the three fields copied
    // below.
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
        bevel = *button;
    } else {
        bevel.state = opt->state;
        bevel.palette = opt->palette;
        bevel.direction = opt->direction;
    }
    // Must follow the copy above, which would overwrite it. A button of 80 by 24 at the origin
    // gets a bevel of 74 by 18 at (3, 3).
    bevel.rect = opt->rect.adjusted(3, 3, -3, -3);
    proxy()->drawPrimitive(PE_PanelButtonBevel, &bevel, p, w);
}

// Draws a very dark base over the whole rectangle, then at most one overlay for the state. If
// neither pressed, checked nor raised is set, the base is all that shows.
void OrbStyle::drawPanelButtonBevel(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    const QRectF r(opt->rect);
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const QColor button = role(opt, QPalette::Button);
    p->setPen(role(opt, QPalette::Light));
    p->setBrush(button.darker(700));
    p->drawPath(buttonPanelPath(r, 5, 5));

    // Pressed or checked is tested before raised, so a caller that adds State_Raised, as
    // drawSpinBox does, still gets the pressed look when State_Sunken is set too. The gradient
    // runs from bottom to top: stop 0 is the lower edge, and the darkest tone is reached at 0.8 of
    // the way up.
    if (opt->state & (State_Sunken | State_On)) {
        const QRectF in(x + 0.5, y + 0.5, w - 1, h - 1);
        p->setBrush(
            linear(QPointF(x, y + h), QPointF(x, y), {{0, button.darker(120)}, {0.8, button.darker(300)}}));
        p->drawPath(buttonPanelPath(in, 5, 5));
    } else if ((opt->state & State_Raised) && (opt->state & State_Enabled)) {
        // The gloss has a fixed height of 11.5 pixels, whatever the button's height: on a 30 pixel
        // button it ends at y + 12 and the base shows below. Its last stop, darker(600), is close
        // to the base's darker(700), which softens that edge. Factors below 100 make
        // QColor::darker() lighten, so darker(80) raises the brightness to 1.25 times.
        const QRectF in(x + 0.5, y + 0.5, w - 1, 11.5);
        p->setPen(Qt::NoPen);
        p->setBrush(linear(in.topLeft(), in.bottomLeft(),
                           {{0, button.darker(90)},
                            {0.15, button.darker(80)},
                            {0.5, button.darker(200)},
                            {1, button.darker(600)}}));
        p->drawPath(buttonPanelPath(in, 5, 10));
    } else if (opt->state & State_Raised) {
        const QRectF in(x + 0.5, y + 0.5, w - 1, h - 1.5);
        p->setPen(Qt::NoPen);
        p->setBrush(linear(in.topLeft(), in.bottomLeft(),
                           {{0, button.darker(300)}, {0.6, button.darker(270)}, {1, button.darker(220)}}));
        p->drawPath(buttonPanelPath(in, 5, 5));
    }
}

void OrbStyle::drawPanelButtonTool(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    hintsOn(p);
    // A disabled tool button gets no panel, and neither does an enabled one that is neither raised
    // nor sunken.
    if (!(opt->state & State_Enabled))
        return;
    const QRect& r = opt->rect;
    const int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    const QColor button = role(opt, QPalette::Button);
    if (opt->state & State_Raised) {
        const QColor dark = role(opt, QPalette::Dark);
        p->setBrush(linear(QPointF(x1, y1), QPointF(x1, y2), {{0, dark.lighter(150)}, {1, dark}}));
        p->setPen(role(opt, QPalette::Light));
        p->drawPath(buttonPanelPath(QRectF(r), 6, 6));
        p->setPen(Qt::NoPen);
        // The gloss fades to alpha 0 at y1 + 9, the bottom of the shape it fills, so it runs into
        // the body without a visible edge.
        p->setBrush(linear(QPointF(x1, y1), QPointF(x1, y1 + 9), {{0, button}, {1, withAlpha(button, 0)}}));
        p->drawPath(buttonPanelPath(QRectF(corners(x1, y1, x2, y1 + 9)), 6, 12, 6, 12));
    } else if (opt->state & State_Sunken) {
        p->setBrush(
            linear(QPointF(x1, y2), QPointF(x1, y1), {{0, button.darker(120)}, {0.8, button.darker(300)}}));
        p->setPen(role(opt, QPalette::Light));
        p->drawPath(buttonPanelPath(QRectF(r), 6, 6));
    }
}

// The cast is unchecked because the option shares its type and version with QStyleOptionButton. A
// plain button option passed here would make the read of position run past the object.
void OrbStyle::drawOrbTabPanelButton(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    // Only the tab panel button sends this element, always with its own option.
    const auto* button = static_cast<const OrbStyleOptionPanelButton*>(opt);
    hintsOn(p);
    const QRect& r = opt->rect;
    const QColor buttonColor = role(opt, QPalette::Button);
    p->setPen(buttonColor);
    QLinearGradient grad(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()));
    // Disabled comes first and so overrides raised and sunken; it is also the one case that swaps
    // the button-coloured pen for the light one.
    if (!(opt->state & State_Enabled)) {
        grad.setColorAt(0, buttonColor.darker(120));
        grad.setColorAt(0.8, buttonColor.darker(300));
        p->setPen(role(opt, QPalette::Light));
    } else if (opt->state & State_Raised) {
        // Two stops this close make a nearly hard split: over a gradient length of 100 pixels,
        // light holds down to 43 and dark starts at 45.
        grad.setColorAt(0.43, role(opt, QPalette::Light));
        grad.setColorAt(0.45, role(opt, QPalette::Dark));
    } else if (opt->state & State_Sunken) {
        grad.setColorAt(0, buttonColor.darker(300));
        grad.setColorAt(0.8, buttonColor.darker(120));
    }
    QPainterPath outline;
    // Three buttons in a row use First, Middle and Last, so just the outer ends are rounded. The
    // default branch serves Only and also catches out-of-range numbers, since position is a plain
    // int.
    switch (button->position) {
    case OrbStyleOptionPanelButton::First:
        outline = buttonPanelPath(QRectF(r), 0, 12, 0, 0);
        break;
    case OrbStyleOptionPanelButton::Middle:
        outline.addRect(QRectF(r));
        break;
    case OrbStyleOptionPanelButton::Last:
        outline = buttonPanelPath(QRectF(r), 0, 0, 0, 12);
        break;
    default:
        outline = buttonPanelPath(QRectF(r), 0, 12, 0, 12);
        break;
    }
    p->setBrush(grad);
    p->drawPath(outline);
    // The checked glow is independent of the branches above, so it also covers a disabled button.
    // It reuses the outline to stay within the rounded corners.
    if (opt->state & State_On) {
        const QColor highlight = role(opt, QPalette::Highlight);
        p->fillPath(outline,
                    linear(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()),
                           {{0, withAlpha(highlight, 0)}, {0.5, highlight}, {1, withAlpha(highlight, 0)}}));
    }
}

void OrbStyle::drawIndicatorCheckBox(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const QRect r = proxy()->subElementRect(SE_CheckBoxIndicator, opt, w);
    const QRect box = corners(r.left() + 1, r.top() + 2, r.right() - 2, r.bottom() - 1);
    p->setPen(role(opt, QPalette::Highlight));
    p->setBrush(opt->palette.brush(QPalette::Dark));
    p->drawRect(box);
    if (!(opt->state & (State_On | State_NoChange)))
        return;

    // Undoes the box's left and top offsets, so the mark starts at the indicator's own top left
    // corner and may stick out of the box.
    const QRectF f(box.x() - 1, box.y() - 2, box.width() + 3, box.height() + 2);
    const qreal x = f.x(), y = f.y(), bw = f.width(), bh = f.height();
    hintsOn(p);
    const QColor highlight = role(opt, QPalette::Highlight);
    // A partially checked box gets the same mark in a darker colour.
    const QColor c = (opt->state & State_On) ? highlight.lighter(120) : highlight.darker(200);
    p->setPen(roundCapPen(c, 1));
    p->setBrush(c);
    // A thin tick traced as a closed outline. For f of 13 by 12 at the origin the points are (3,
    // 4), (6.5, 12), (13, 0), (6.5, 10.8) and (5.17, 4).
    const QPointF mark[] = {{x + 3, y + 4},
                            {x + bw / 2, y + bh},
                            {x + bw, y},
                            {x + bw / 2, y + bh - bh / 10},
                            {x + bw / 6 + 3, y + 4}};
    p->drawPolygon(mark, 5);
}

void OrbStyle::drawIndicatorRadioButton(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    hintsOn(p);
    const QRect r = proxy()->subElementRect(SE_CheckBoxIndicator, opt, w);
    p->setPen(squarePen(opt->palette.brush(QPalette::Highlight), 2));
    p->setBrush(opt->palette.brush(QPalette::Dark));
    // The 2 pixel pen straddles the ellipse's edge, so insetting by 1 keeps the stroke inside r.
    const QRect ring(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2);
    p->drawEllipse(ring);
    if (!(opt->state & State_On))
        return;
    const QRect dot(ring.x() + 1, ring.y() + 1, ring.width() - 2, ring.height() - 2);
    const QColor highlight = role(opt, QPalette::Highlight);
    // QRectF gives the exact centre, where QRect::center() would round to whole pixels. A dot 12
    // pixels wide has radius 6 and is fully transparent from 0.7 of that, about 4.2 pixels out,
    // which leaves a gap to the ring.
    QRadialGradient grad(QRectF(dot).center(), dot.width() / 2.0, QRectF(dot).center());
    grad.setColorAt(0, highlight);
    grad.setColorAt(0.5, withAlpha(highlight, 150));
    grad.setColorAt(0.7, withAlpha(highlight, 0));
    p->setPen(Qt::NoPen);
    p->setBrush(grad);
    p->drawEllipse(dot);
}

namespace {

// Callers pass proxy() as the style, so a proxy can move the text or replace the focus frame. An
// option that is not a button option draws nothing.
void drawButtonLabel(const QStyle* style, const QStyleOption* opt, QPainter* p, const QWidget* w,
                     QStyle::SubElement contents, QStyle::SubElement focus)
{
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(opt);
    if (!button)
        return;
    p->setPen(opt->palette.color(QPalette::WindowText));
    p->drawText(style->subElementRect(contents, opt, w), Qt::AlignLeft | Qt::AlignVCenter, button->text);
    if (opt->state & QStyle::State_HasFocus) {
        QStyleOption focusOption;
        focusOption.rect = style->subElementRect(focus, opt, w);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focusOption, p, w);
    }
}

} // namespace

void OrbStyle::drawCheckBoxLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    hintsOn(p);
    drawButtonLabel(proxy(), opt, p, w, SE_CheckBoxContents, SE_CheckBoxFocusRect);
}

void OrbStyle::drawRadioButtonLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    hintsOn(p);
    drawButtonLabel(proxy(), opt, p, w, SE_RadioButtonContents, SE_RadioButtonFocusRect);
}
