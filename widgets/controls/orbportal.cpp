/*
 * Holds an inner frame at a chosen proportion inside an outer one. A new ratio and a resize both
 * end in fitViewport, which sets the inner frame's size and place, while the style and line width
 * setters change its look only.
 */
#include "widgets/controls/orbportal.h"

#include <QResizeEvent>

OrbPortal::OrbPortal(QWidget* parent, AcpectRatio ratio)
    : QFrame(parent), m_ratio(ratio), m_viewport(new QFrame(this))
{
    m_viewport->setFrameStyle(QFrame::StyledPanel);
}

double OrbPortal::ratioValue(AcpectRatio ratio)
{
    switch (ratio) {
    case Ratio3x2:
        return 1.5;
    case Ratio5x3:
        return 5.0 / 3.0;
    default:
        return 4.0 / 3.0;
    }
}

// The portal keeps its own size and only the viewport is refitted: the ratio describes the
// picture inside, not the room the portal was given.
void OrbPortal::setAspectRatio(AcpectRatio ratio)
{
    m_ratio = ratio;
    fitViewport(size());
    repaint();
}

QWidget* OrbPortal::viewport() const
{
    return m_viewport;
}

void OrbPortal::setPortalFrameStyle(QFrame::Shape shape)
{
    m_viewport->setFrameStyle(shape);
}

QFrame::Shape OrbPortal::portalFrameStyle() const
{
    return QFrame::Shape(m_viewport->frameStyle());
}

void OrbPortal::setPortalFrameLineWidth(int width)
{
    m_viewport->setLineWidth(width);
}

int OrbPortal::portalFrameLineWidth() const
{
    return m_viewport->lineWidth();
}

QSize OrbPortal::sizeHint() const
{
    // The hint follows the viewport's present size, so it changes with every refit.
    const int border = 2 * (lineWidth() + frameWidth());
    return m_viewport->size() + QSize(border, border);
}

void OrbPortal::fitViewport(const QSize& size)
{
    const double r = ratioValue(m_ratio);
    const int w = size.width(), h = size.height();
    // A portal too wide for the ratio is limited by its height: 400 by 200 at 4:3 gives a viewport
    // 266 wide at x = 67. Otherwise the width decides: 200 by 200 gives 200 by 150 at y = 25.
    if (h > 0 && r < double(w) / h) {
        m_viewport->setFixedSize(int(r * h), h);
        m_viewport->move((w - m_viewport->width()) / 2, 0);
    } else {
        m_viewport->setFixedSize(w, int(w / r));
        m_viewport->move(0, (h - m_viewport->height()) / 2);
    }
}

void OrbPortal::resizeEvent(QResizeEvent* event)
{
    fitViewport(event->size());
    QFrame::resizeEvent(event);
    repaint();
}
