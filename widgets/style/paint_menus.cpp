// Menu bars and menus of the application style.
#include "widgets/style/orbstyle.h"

#include "widgets/style/paintutil.h"

#include <QPainter>
#include <QStyleOption>

using namespace orbpaint;

// Sunken wins over selected when both states are set, and an item in neither state gets only the
// flat window colour. The width test also protects the integer division by r.width() in the radius
// below.
void OrbStyle::drawMenuBarItem(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    const QRect& r = opt->rect;
    const QColor window = role(opt, QPalette::Window);
    const QColor light = role(opt, QPalette::Light);
    p->setPen(Qt::NoPen);
    p->fillRect(r, window);
    hintsOn(p);
    const bool sunken = opt->state & State_Sunken;
    if ((sunken || (opt->state & State_Selected)) && r.width() > 0) {
        const QPointF top(r.left(), r.top()), bottom(r.left(), r.bottom());
        if (sunken) {
            // A pressed item runs from the window colour to light at 80% of its height and gets a
            // light outline. The selected one fades the other way and has no outline, because the
            // NoPen set above is still in force.
            p->setBrush(linear(top, bottom, {{0, window}, {0.8, light}}));
            p->setPen(light);
        } else {
            p->setBrush(linear(top, bottom, {{0, light.lighter(150)}, {0.05, light}, {0.6, window}}));
        }
        // Relative radii are percentages of half the width and half the height, so the horizontal
        // one is scaled by the aspect ratio to keep corners round. An 80 by 20 item gives 40 * 20
        // / 80 = 10% of 40, which is 4 pixels, the same as 40% of 10.
        p->drawRoundedRect(r, 40 * r.height() / r.width(), 40, Qt::RelativeSize);
    }
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
        p->setPen(role(opt, QPalette::ButtonText));
        p->drawText(r, Qt::AlignCenter, item->text);
    }
}

void OrbStyle::drawMenuEmptyArea(const QStyleOption* opt, QPainter* p, const QWidget*) const
{
    p->fillRect(opt->rect, role(opt, QPalette::Window));
}

void OrbStyle::drawMenuItem(const QStyleOption* opt, QPainter* p, const QWidget* w) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(opt);
    if (!item)
        return;
    const QRect& r = opt->rect;
    const bool disabled = !(opt->state & State_Enabled);
    const bool selected = opt->state & State_Selected;
    const QColor light = role(opt, QPalette::Light);
    const QColor highlight = role(opt, QPalette::Highlight);

    p->setRenderHint(QPainter::Antialiasing, true);
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        p->setPen(light);
        p->drawLine(r.topLeft(), r.topRight());
        return;
    }
    // A disabled row keeps the base colour even while selected.
    p->fillRect(r, opt->palette.brush((selected && !disabled) ? QPalette::Light : QPalette::Base));

    const int iconSize = proxy()->pixelMetric(PM_SmallIconSize, opt, w);
    QRect textRect = r;
    // The icon column is reserved on each row, with or without an icon, so that labels line up. An
    // icon size of 16 starts the text 21 pixels in.
    textRect.setLeft(r.left() + iconSize + 5);

    // The indicator scales with the row height. A 22-pixel row at the origin has bottom() 21, so
    // the box spans x 3 to 13 and y 6 to 18.
    const QRect check =
        corners(r.left() + 3, r.top() + 6, r.left() + (r.bottom() - r.top()) - 8, r.bottom() - 3);
    const bool hasIcon = !item->icon.isNull();
    const bool exclusive = item->checkType == QStyleOptionMenuItem::Exclusive;
    // An icon takes the indicator's place in the same column, so such a row gets neither box nor
    // mark.
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && !hasIcon) {
        p->setBrush(role(opt, QPalette::Base));
        p->setPen(selected ? highlight : light.lighter(120));
        if (exclusive)
            p->drawEllipse(check);
        else
            p->drawRect(check);
    }
    if (item->checked && !hasIcon) {
        if (exclusive) {
            p->setPen(Qt::NoPen);
            p->setBrush(light.lighter(120));
            p->drawEllipse(check.adjusted(2, 2, -2, -2));
        } else {
            const QRect m = corners(check.left() + 1, check.top() - 3, check.right() + 3, check.bottom() - 1);
            const int X = m.x(), Y = m.y(), W = m.width(), H = m.height();
            const int half = check.width() / 2;
            const QColor c = (disabled ? light : highlight).lighter(120);
            p->setPen(squarePen(c, 1));
            p->setBrush(c);
            // The tick goes down to its foot, up to the right tip and back slightly higher, which
            // gives the stroke its thickness. For the 22-pixel row the points are (4,8), (9,18),
            // (17,3), (9,17) and (7,8).
            const QPoint mark[] = {{X, Y + 5},
                                   {X + half, Y + H},
                                   {X + W, Y},
                                   {X + half, Y + H - H / 10},
                                   {X + W / 6 + 1, Y + 5}};
            p->drawPolygon(mark, 5);
        }
    }

    p->setPen(role(opt, QPalette::ButtonText));
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip | Qt::TextShowMnemonic;
    const bool subMenu = item->menuItemType == QStyleOptionMenuItem::SubMenu;
    const qsizetype tab = item->text.indexOf(QLatin1Char('\t'));
    // Text after the tab is the shortcut. It starts at the left of a column reservedShortcutWidth
    // wide, so shortcuts of equal reserve line up. A submenu row drops it, since its arrow uses
    // that edge.
    if (tab >= 0 && !subMenu)
        p->drawText(corners(r.right() - item->reservedShortcutWidth + 1, r.top(), r.right(), r.bottom()),
                    flags, item->text.mid(tab + 1));
    p->drawText(textRect, flags, tab >= 0 ? item->text.left(tab) : item->text);

    if (subMenu) {
        // Copying into the base type keeps state and palette, and lets the rectangle change
        // without touching the caller's option.
        QStyleOption arrow = *opt;
        arrow.rect = corners(r.right() - 10, r.top() + 5, r.right() - 5, r.bottom() - 5);
        drawIndicatorArrow(&arrow, p, Right);
    }
    if (hasIcon) {
        const QPixmap pix = item->icon.pixmap(QSize(iconSize, iconSize), p->device()->devicePixelRatio(),
                                              disabled ? QIcon::Disabled : QIcon::Normal, QIcon::Off);
        // Centres the icon vertically: a 22-pixel row with a 16-pixel icon gives (21 - 16 + 1) / 2
        // = 3 pixels above it.
        p->drawPixmap(r.left(), r.top() + (r.bottom() - r.top() - iconSize + 1) / 2, pix);
    }
}
