// The mouse on the timeline: drag the previews, the activity row or the scroll bar to move the
// position, drag the scale to zoom, click the scale to select a fragment.
//
// A left press arms a click and a drag for its area (scale 12, scroll bar 3, elsewhere 48); the
// first move that changes x keeps only the drag (4, 1, 16); the release handles what is left.
#include "widgets/timeline/orbtimelineview.h"

#include "widgets/timeline/timelinecontext.h"

#include <QMouseEvent>

void OrbTimelineView::mousePressEvent(QMouseEvent* event)
{
    if (!m_view || event->buttons() != Qt::LeftButton)
        return;
    recalcRects();
    const QPoint at = event->position().toPoint();
    m_lastX = at.x();
    m_lastY = at.y();
    if (m_scaleRect.contains(at))
        m_interaction = ScaleDragged | ScalePressed;
    else if (m_scrollRect.contains(at))
        m_interaction = ScrollDragged | ScrollPressed;
    else
        m_interaction = PreviewDragged | PreviewPressed;
}

void OrbTimelineView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_view || m_interaction == 0)
        return;
    const QPoint at = event->position().toPoint();
    if (at.x() == m_lastX)
        return;
    if (m_interaction & ScaleDragged) {
        m_interaction = ScaleDragged;
        if (m_scaleRect.width() > 0)
            m_view->zoom += (m_lastX - at.x()) * m_view->zoom / m_scaleRect.width();
        validateViewContext();
        emit zoomChangingUI(m_view->zoom);
    } else if (m_interaction & PreviewDragged) {
        m_interaction = PreviewDragged;
        if (m_previewRect.width() > 0)
            m_view->pos += (m_lastX - at.x()) * m_view->zoom / m_previewRect.width();
        validateViewContext();
        emit positionChangingUI(m_view->pos);
    } else if (m_interaction & ScrollDragged) {
        m_interaction = ScrollDragged;
        if (m_scrollRect.width() > 0)
            m_view->pos = m_view->begin + (m_view->end - m_view->begin) * (at.x() - m_scrollRect.left()) /
                                              m_scrollRect.width();
        validateViewContext();
        emit positionChangingUI(m_view->pos);
    } else {
        return;
    }
    m_lastX = at.x();
    m_lastY = at.y();
    repaintView();
}

void OrbTimelineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_view || m_interaction == 0) {
        m_interaction = 0;
        return;
    }
    const int x = event->position().toPoint().x();
    const int flags = m_interaction;
    const int middle = (m_previewRect.left() + m_previewRect.right()) / 2;
    const int previewWidth = std::max(m_previewRect.width(), 1);

    if (flags & PreviewPressed) {
        m_view->pos += (x - middle) * m_view->zoom / previewWidth;
        validateViewContext();
        repaintView();
        emit positionChangedUI(m_view->pos);
    } else if (flags & PreviewDragged) {
        emit positionChangedUI(m_view->pos);
    }

    // A receiver may have taken the view context away.
    if (!m_view) {
        m_interaction = 0;
        return;
    }
    if (flags & ScrollPressed) {
        m_view->pos = m_view->begin + (m_view->end - m_view->begin) * (x - m_scrollRect.left()) /
                                          std::max(m_scrollRect.width(), 1);
        validateViewContext();
        repaintView();
        emit positionChangedUI(m_view->pos);
    } else if (flags & ScrollDragged) {
        emit positionChangedUI(m_view->pos);
    }

    if (!m_view) {
        m_interaction = 0;
        return;
    }
    if (flags & ScalePressed) {
        // The first click sets one end (kept as the end), the second completes the selection,
        // the third clears it.
        const double t = m_view->pos + (x - middle) * m_view->zoom / previewWidth;
        if (m_view->selectionBegin == 0) {
            if (m_view->selectionEnd == 0)
                m_view->selectionEnd = t;
            else
                m_view->selectionBegin = t;
        } else {
            m_view->selectionBegin = 0;
            m_view->selectionEnd = 0;
        }
        validateViewContext();
        if (m_view->selectionEnd - m_view->selectionBegin < 1) {
            m_view->selectionBegin = 0;
            m_view->selectionEnd = 0;
        }
        repaintView();
        emit selectionChangedUI(m_view->selectionBegin, m_view->selectionEnd);
    } else if (flags & ScaleDragged) {
        emit zoomChangedUI(m_view->zoom);
        emptyStripCache();
    }

    if (m_view && (m_deferredBegin != 0 || m_deferredEnd != 0)) {
        m_view->begin = m_deferredBegin;
        m_view->end = m_deferredEnd;
        m_deferredBegin = 0;
        m_deferredEnd = 0;
        validateViewContext();
        repaintView();
    }
    m_interaction = 0;
}
