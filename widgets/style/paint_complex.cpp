// Combo boxes, spin boxes, scroll bars and group boxes of the application style.
#include "widgets/style/orbstyle.h"

#include "widgets/style/paintutil.h"

#include <QAbstractSpinBox>
#include <QPainter>
#include <QRadialGradient>
#include <QStyleOption>

using namespace orbpaint;

// Paints controls made of several parts. Each method casts the option to its own type and draws
// nothing if that fails, then asks proxy() for the rectangle of each part and paints from back to
// front. Pressed, open or hovered looks come from the state flags and activeSubControls, and
// arrows are drawn from modified copies because the incoming option is const. The painter is not
// restored between steps, so several shapes use the pen or brush left by the call before them and
// the order of calls matters.
void OrbStyle::drawComboBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    if (!combo)
        return;
    const QRect f = proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxFrame, w);
    hintsOn(p);
    const QColor light = role(opt, QPalette::Light);
    const QLinearGradient body =
        linear(QPointF(f.left(), f.top()), QPointF(f.left(), f.bottom()),
               {{0, role(opt, QPalette::Dark)}, {0.7, light}, {1, role(opt, QPalette::Button)}});
    // With focus the body gradient is not used at all.
    if (opt->state & State_HasFocus) {
        // The focus band leaves its translucent pen and brush behind for the panel.
        QStyleOption band = *opt;
        band.rect = f.adjusted(2, 2, -2, -2);
        drawFrameFocusRect(&band, p, w);
    } else {
        p->setPen(light);
        p->setBrush(body);
    }
    p->drawPath(buttonPanelPath(QRectF(f), 5, 5));
    proxy()->drawControl(CE_ComboBoxLabel, combo, p, w);

    const QRect a = proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, w);
    // The separator uses the pen left by the label: the lightened highlight if drawComboBoxLabel
    // drew text, otherwise the one the panel was drawn with. Moving this line above the label
    // would change its colour.
    p->drawLine(a.topLeft(), a.bottomLeft());
    QStyleOption arrow = *opt;
    // A quarter is cut from each side, so an arrow field of 20 by 20 gives a 10 by 10 arrow at
    // offset (5, 5).
    arrow.rect = a.adjusted(a.width() / 4, a.height() / 4, -a.width() / 4, -a.height() / 4);
    // While the combo box is in its On state the arrow shifts by the same metrics that
    // drawComboBoxLabel applies to the text, so both move together.
    if (opt->state & State_On)
        arrow.rect.moveCenter(a.center() + QPoint(proxy()->pixelMetric(PM_ButtonShiftHorizontal, opt, w),
                                                  proxy()->pixelMetric(PM_ButtonShiftVertical, opt, w)));
    drawIndicatorArrow(&arrow, p, Down);

    // Drawn last, so the translucent gloss lies over the label and arrow too. Its alpha reaches 0
    // at the lower edge, and it is left out when the box is disabled or On.
    if ((opt->state & State_Enabled) && !(opt->state & State_On)) {
        const QColor highlight = role(opt, QPalette::Highlight);
        p->setPen(Qt::NoPen);
        p->setBrush(linear(QPointF(f.left(), f.top()), QPointF(f.left(), f.top() + 9),
                           {{0, withAlpha(highlight, 140).lighter(150)},
                            {0.3, withAlpha(highlight, 170)},
                            {0.8, withAlpha(highlight, 20)},
                            {1, withAlpha(highlight, 0)}}));
        p->drawPath(
            buttonPanelPath(QRectF(corners(f.left(), f.top(), f.right(), f.top() + 9)), 5, 12, 5, 12));
    }
}

// Draws the icon and then the text in the edit field, with each taking its share of the same
// rectangle e.
void OrbStyle::drawComboBoxLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
    if (!combo)
        return;
    QRect e = proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, w);
    if (opt->state & State_On)
        e.translate(proxy()->pixelMetric(PM_ButtonShiftHorizontal, opt, w),
                    proxy()->pixelMetric(PM_ButtonShiftVertical, opt, w));
    const bool enabled = opt->state & State_Enabled;
    if (!combo->currentIcon.isNull()) {
        const QPixmap pix = combo->currentIcon.pixmap(combo->iconSize, p->device()->devicePixelRatio(),
                                                      enabled ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
        // On a high-density screen the pixmap has more pixels than layout units: a 16 pixel icon
        // at ratio 2 is 32 pixels wide but must take up 16 here. Using pix.width() would push the
        // text too far right.
        const int pixWidth = qRound(pix.deviceIndependentSize().width());
        const QRect iconRect(e.left(), e.top(), pixWidth, e.height());
        proxy()->drawItemPixmap(p, iconRect, Qt::AlignCenter, pix);
        e.setLeft(e.left() + pixWidth);
    }
    // An editable combo box shows its text in its own line edit, so drawing it here as well would
    // double it. NoRole makes drawItemText keep the pen set just below.
    if (!combo->currentText.isEmpty() && !combo->editable) {
        p->setPen(role(opt, QPalette::Highlight).lighter(110));
        proxy()->drawItemText(p, e.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, opt->palette,
                              enabled, combo->currentText, QPalette::NoRole);
    }
}

void OrbStyle::drawSpinBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt);
    if (!spin)
        return;
    hintsOn(p);
    if (spin->frame) {
        QStyleOptionSpinBox bevel = *spin;
        // The raised flag is set on a copy so that the bevel gets its gloss, or its disabled
        // gradient, even if the caller left the flag out. The arrows below still see the original
        // state.
        bevel.state |= State_Raised;
        // The frame rectangle is drawn with whatever pen and brush the bevel leaves behind.
        drawPanelButtonBevel(&bevel, p, w);
        p->drawRect(proxy()->subControlRect(CC_SpinBox, spin, SC_SpinBoxFrame, w).adjusted(-1, -1, 1, 1));
    }
    const struct
    {
        SubControl control;
        QAbstractSpinBox::StepEnabledFlag step;
        Direction dir;
    } arrows[] = {{SC_SpinBoxUp, QAbstractSpinBox::StepUpEnabled, Up},
                  {SC_SpinBoxDown, QAbstractSpinBox::StepDownEnabled, Down}};
    for (const auto& a : arrows) {
        // The comparison is for equality, so a button counts as pressed when it is the sole active
        // part and the spin box is sunken.
        const bool pressed = spin->activeSubControls == a.control && (opt->state & State_Sunken);
        // The smaller inset makes a pressed arrow grow by a pixel on each side: an 18 by 12 button
        // holds a 9 by 6 arrow at rest and an 11 by 8 one when pressed.
        const int inset = pressed ? 2 : 3;
        QStyleOptionSpinBox arrow = *spin;
        arrow.rect = proxy()
                         ->subControlRect(CC_SpinBox, spin, a.control, w)
                         .adjusted(inset + 2, inset, -(inset + 1), -inset);
        // At the maximum, for example, just the up arrow turns to the disabled colour. The copy is
        // made anew in each pass, so the cleared flag does not carry over to the other arrow.
        if (!(spin->stepEnabled & a.step))
            arrow.state &= ~State_Enabled;
        drawIndicatorArrow(&arrow, p, a.dir);
    }
}

void OrbStyle::drawScrollBar(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!bar)
        return;
    hintsOn(p);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    // Gradients across the bar run over its thickness.
    auto across = [horizontal](const QRect& r, std::initializer_list<QGradientStop> stops) {
        return horizontal ? linear(QPointF(r.left(), r.top()), QPointF(r.left(), r.bottom()), stops)
                          : linear(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()), stops);
    };
    const QColor dark = role(opt, QPalette::Dark);
    const QColor light = role(opt, QPalette::Light);
    const QColor highlight = role(opt, QPalette::Highlight);

    // Parts missing from subControls are skipped, here and for the slider and line buttons below.
    if (bar->subControls & SC_ScrollBarGroove) {
        const QRect g = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarGroove, w);
        p->setPen(dark);
        p->setBrush(across(g, {{0, dark.darker(200)}, {0.9, dark.lighter(150)}}));
        p->drawRect(g);
        // The middle third gets the opposite gradient, which makes it look like a channel. A
        // groove 15 pixels thick has a 5 pixel channel inset by 5; its gradient still spans the
        // full thickness, so just the central part of the range shows.
        const int third = (horizontal ? g.height() : g.width()) / 3;
        const QRect middle = horizontal ? g.adjusted(0, third, 0, -third) : g.adjusted(third, 0, -third, 0);
        p->fillRect(middle, across(g, {{0, dark.lighter(150)}, {0.9, dark.darker(200)}}));
    }

    if (bar->subControls & SC_ScrollBarSlider) {
        const QRect s = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, w);
        // The slider's fill is translucent, so the groove must be painted before it and shows
        // through.
        const QColor tint = withAlpha(highlight.lighter(150), 20);
        p->setPen(dark);
        p->setBrush(linear(QPointF(s.left(), s.top()), QPointF(s.right(), s.bottom()),
                           {{0, tint}, {0.5, QColor(255, 255, 255, 60)}, {1, tint}}));
        p->drawPath(buttonPanelPath(QRectF(s), 5, 5));

        // The grip mark is the central third in both directions: a 60 by 15 slider gets a 20 by 5
        // mark at (20, 5). Its gradient runs along the bar and fades out at both ends.
        const QRect in = s.adjusted(s.width() / 3, s.height() / 3, -s.width() / 3, -s.height() / 3);
        const QColor h = (bar->activeSubControls & SC_ScrollBarSlider) ? highlight.lighter(110) : highlight;
        const QPointF from = QPointF(in.left(), in.top());
        const QPointF to = horizontal ? QPointF(in.right(), in.top()) : QPointF(in.left(), in.bottom());
        p->fillPath(buttonPanelPath(QRectF(in), 2, 2),
                    linear(from, to, {{0, withAlpha(h, 0)}, {0.5, h}, {1, withAlpha(h, 0)}}));
    }

    // The step buttons differ just in part and arrow direction, and the orientation picks the
    // direction.
    const struct
    {
        SubControl control;
        PrimitiveElement arrow;
    } lines[] = {{SC_ScrollBarSubLine, horizontal ? PE_IndicatorArrowLeft : PE_IndicatorArrowUp},
                 {SC_ScrollBarAddLine, horizontal ? PE_IndicatorArrowRight : PE_IndicatorArrowDown}};
    for (const auto& l : lines) {
        if (!(bar->subControls & l.control))
            continue;
        const QRect b = proxy()->subControlRect(CC_ScrollBar, bar, l.control, w);
        QRadialGradient grad(b.center(), b.width() / 2, b.center());
        grad.setColorAt(0, light);
        grad.setColorAt(1, dark.lighter(150));
        p->setPen(light.darker(200));
        p->setBrush(grad);
        p->drawRect(b);
        QStyleOptionSlider arrow = *bar;
        arrow.rect = b.adjusted(3, 3, -3, -3);
        proxy()->drawPrimitive(l.arrow, &arrow, p, w);
        // The hover veil goes on last, so it lightens the button and its arrow alike.
        if (bar->activeSubControls & l.control)
            p->fillRect(b, QColor(255, 255, 255, 10));
    }
}

void OrbStyle::drawGroupBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
    if (!box)
        return;
    hintsOn(p);
    if (!(box->subControls & SC_GroupBoxLabel))
        return;
    // The title plate. drawFrameGroupBox asks for this same rectangle and starts its border at
    // half the plate's height, so a change to the label geometry moves both.
    const QRect l = proxy()->subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, w);
    p->setPen(role(opt, QPalette::Light));
    p->setBrush(role(opt, QPalette::Highlight).darker(200));
    p->drawPath(buttonPanelPath(QRectF(l), 5, 5));
    p->setPen(role(opt, QPalette::WindowText));
    p->drawText(l, Qt::AlignCenter, box->text);
}
