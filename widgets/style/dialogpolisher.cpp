/*
 * Installs one event filter on both a dialog and its title label and handles the two differently.
 * A paint event of the dialog is answered here and stopped, while mouse events of the label are
 * read and passed on. A drag is first offered to the window system; only when that declines do the
 * press, move and release cases move the dialog themselves.
 */
#include "widgets/style/dialogpolisher.h"

#include "widgets/window/systemmove.h"

#include <QDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

OrbStyle::DialogPolisher::DialogPolisher(QDialog* dialog, QLabel* title) : QObject(dialog), m_title(title)
{
    dialog->installEventFilter(this);
    title->installEventFilter(this);
}

OrbStyle::DialogPolisher::~DialogPolisher() = default;

bool OrbStyle::DialogPolisher::eventFilter(QObject* obj, QEvent* event)
{
    if (obj == parent()) {
        if (event->type() == QEvent::Paint) {
            paintDecoration(static_cast<QDialog*>(parent()));
            // True stops the event, so the dialog's own paintEvent does not run.
            return true;
        }
        return false;
    }
    if (obj != m_title)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (orb::startSystemMove(m_title))
            return false;
        m_dragging = true;
        m_pressPos = me->position().toPoint();
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    case QEvent::MouseMove:
        if (m_dragging) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The press point in the label serves as the offset from the dialog's corner: pressed
            // at (12, 8), with the cursor now at (500, 300), the dialog moves to (488, 292).
            if (QWidget* dialog = m_title->parentWidget())
                dialog->move(me->globalPosition().toPoint() - m_pressPos);
        }
        break;
    default:
        break;
    }
    return false;
}

void OrbStyle::DialogPolisher::paintDecoration(QDialog* dialog) const
{
    QPainter p(dialog);
    const QRect r = dialog->rect();
    const qreal x = r.x(), y = r.y(), w = r.width();
    p.setPen(QColor(64, 64, 64));
    p.setBrush(Qt::NoBrush);
    // One less each way, because a one pixel pen covers an extra column and row: a width of 200
    // paints columns 0 to 199.
    p.drawRect(QRect(r.x(), r.y(), r.width() - 1, r.height() - 1));

    QPainterPath gloss(QPointF(x, y));
    gloss.lineTo(x + w, y);
    gloss.lineTo(x + w, y + 10);
    gloss.cubicTo(x + w, y + 15, x + w - 5, y + 20, x + w - 10, y + 20);
    gloss.lineTo(x + 10, y + 20);
    gloss.cubicTo(x + 5, y + 20, x, y + 25, x, y + 30);
    gloss.lineTo(x, y);
    gloss.closeSubpath();
    QLinearGradient grad(x, y, x, y + 30);
    grad.setColorAt(0, QColor(255, 255, 255, 96));
    grad.setColorAt(1, QColor(255, 255, 255, 32));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(grad);
    p.drawPath(gloss);
}
