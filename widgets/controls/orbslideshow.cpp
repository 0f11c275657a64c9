/*
 * Steps an index through a list of pixmaps, wrapping at both ends, with -1 standing for an empty
 * list. While the timer is stopped a paint only draws, which leaves the stepping to next and
 * previous.
 */
#include "widgets/controls/orbslideshow.h"

#include <QPainter>
#include <QTimer>

OrbSlideShow::OrbSlideShow(QWidget* parent, int interval) : QWidget(parent), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &OrbSlideShow::slotTimeout);
    m_timer->start(interval);
}

int OrbSlideShow::interval() const
{
    return m_timer->interval();
}

void OrbSlideShow::setInterval(int ms)
{
    // Starting with a new interval also sets a stopped show running.
    m_timer->start(ms);
}

void OrbSlideShow::start()
{
    m_timer->start();
}

void OrbSlideShow::stop()
{
    m_timer->stop();
}

void OrbSlideShow::addPixmap(const QPixmap& pixmap)
{
    m_slides.append(pixmap);
    // Adding a picture takes the show back to the first slide.
    m_current = 0;
}

void OrbSlideShow::setPixmaps(const QList<QPixmap>& pixmaps)
{
    m_slides = pixmaps;
    m_current = m_slides.isEmpty() ? -1 : 0;
}

void OrbSlideShow::clear()
{
    m_slides.clear();
    m_current = -1;
}

void OrbSlideShow::mkStep()
{
    if (m_slides.isEmpty())
        return;
    m_current = (m_current + 1) % m_slides.size();
}

void OrbSlideShow::next()
{
    mkStep();
    repaint();
}

void OrbSlideShow::previous()
{
    // At index 0 the list size stands in, so with three slides 0 goes to 2.
    if (!m_slides.isEmpty())
        m_current = (m_current <= 0 ? m_slides.size() : m_current) - 1;
    repaint();
}

QSize OrbSlideShow::sizeHint() const
{
    return QSize(150, 150);
}

// A tick repaints; the paint advances the show while the timer runs.
void OrbSlideShow::slotTimeout()
{
    // A single slide has nothing to advance to, so the repaint is spared.
    if (m_slides.size() > 1)
        repaint();
}

void OrbSlideShow::paintEvent(QPaintEvent* event)
{
    if (m_current < 0 || m_current >= m_slides.size()) {
        QWidget::paintEvent(event);
        return;
    }
    if (m_timer->isActive())
        mkStep();
    QPainter p(this);
    p.drawPixmap(rect(), m_slides.at(m_current));
}
