/*
 * Replaces the normal push button painting completely, so no bevel, label or focus frame is drawn.
 * Each paint turns the button's flags into an icon mode and state, stretches the resulting pixmap
 * and lays the menu arrow over it.
 */
#include "widgets/controls/orbbitmapbutton.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>

OrbBitmapButton::OrbBitmapButton(const QIcon& icon, QWidget* parent) : QPushButton(parent)
{
    setIcon(icon);
}

OrbBitmapButton::OrbBitmapButton(QWidget* parent) : QPushButton(parent) {}

QSize OrbBitmapButton::sizeHint() const
{
    return QSize(30, 30);
}

void OrbBitmapButton::setKeepAspectRatio(bool keep)
{
    m_keepAspectRatio = keep;
    repaint();
}

void OrbBitmapButton::paintEvent(QPaintEvent*)
{
    QIcon::Mode mode;
    // A checked button that is disabled asks for Selected, so Disabled is left to unchecked ones.
    if (isChecked())
        mode = isEnabled() ? QIcon::Active : QIcon::Selected;
    else
        mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QIcon::State state = isDown() ? QIcon::On : QIcon::Off;

    QPainter p(this);
    const qreal dpr = devicePixelRatio();
    QPixmap pix = icon().pixmap(size(), dpr, mode, state);
    if (!pix.isNull()) {
        // size() is in logical pixels, so at a ratio of 2 a 30 by 30 button needs a 60 by 60
        // pixmap.
        pix = pix.scaled(size() * dpr, m_keepAspectRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                         Qt::FastTransformation);
        pix.setDevicePixelRatio(dpr);
        p.drawPixmap(0, 0, pix);
    }

    if (menu()) {
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.palette.setColor(QPalette::Active, QPalette::Highlight, Qt::white);
        arrow.palette.setColor(QPalette::Disabled, QPalette::Highlight, Qt::gray);
        const QRect r = rect();
        // Both corners are inclusive, giving an arrow box of 11 by 6 pixels.
        arrow.rect = QRect(QPoint(r.right() - 18, r.bottom() - 13), QPoint(r.right() - 8, r.bottom() - 8));
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
    }
}
