// Where each part of the timeline lies in the viewport, and how times map to columns.
#include "widgets/timeline/orbtimelineview.h"

#include "widgets/timeline/timelinecontext.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Stacks the rows around M, the last row of the scale. A QRect built from two points includes both
// corners, so each row starts one past the row above. With a height of 208 and a text height of
// 16, M is 100 and the rows are band 0 to 4, activity 5 to 83, scale 84 to 100, previews 101 to
// 200 and scroll bar 201 to 206.
void OrbTimelineView::recalcRects()
{
    const int W = viewport()->width();
    const int H = viewport()->height();
    const int textH = m_itemRect.height();
    const int M = (H - 8) / 2;

    m_areaRect = QRect(QPoint(0, 0), QPoint(W - 2, H - 2));
    m_bandRect = QRect(QPoint(0, 0), QPoint(W - 2, 4));
    m_activityRect = QRect(QPoint(0, 5), QPoint(W - 2, M - textH - 1));
    m_scaleRect = QRect(QPoint(0, M - textH), QPoint(W - 2, M));
    const int markerLeft = (W - 1) / 2 - 24;
    m_markerRect =
        QRect(QPoint(markerLeft, m_scaleRect.top()), QPoint(markerLeft + 48, m_scaleRect.bottom()));
    m_previewRect = QRect(QPoint(0, M + 1), QPoint(W - 2, H - 8));
    m_scrollRect = QRect(QPoint(0, H - 7), QPoint(W - 2, H - 2));
    m_positionRect = QRect(QPoint((W - 1) / 2, 0), QPoint((W - 1) / 2, H - 8));

    m_thumbRect = QRect();
    if (m_view) {
        const QRect inner = m_scrollRect.adjusted(1, 1, -1, -1);
        const qint64 innerWidth = std::max(inner.width(), 0);
        // The range is counted in whole seconds, so a range under one second has no thumb place.
        const qint64 span = qint64(m_view->end - m_view->begin);
        // An inner width of 400, a range of 86400 seconds and a zoom of 3600 give 16 pixels.
        qint64 width = span == 0 ? 0 : innerWidth * qint64(m_view->zoom) / span;
        width = std::min(std::max(width, qint64(5)), innerWidth);
        qint64 centre =
            inner.left() + (span == 0 ? 0 : innerWidth * qint64(m_view->pos - m_view->begin) / span);
        // std::clamp needs its bounds in order, and right() is below left() when the bar is empty.
        centre = std::clamp(centre, qint64(inner.left()), qint64(std::max(inner.left(), inner.right())));
        qint64 left = std::max(centre - width / 2, qint64(inner.left()));
        left = std::max(std::min(left, qint64(inner.right()) - width + 1), qint64(inner.left()));
        m_thumbRect = QRect(int(left), inner.top(), int(width), inner.height());
    }

    m_frameWidth = m_previewRect.height() * 4 / 3.0;
    const double zoom = m_view ? m_view->zoom : 0;
    m_frameDuration = m_previewRect.width() > 0 ? m_frameWidth * zoom / m_previewRect.width() : 0;
    m_columnDuration = m_activityRect.width() > 0 ? m_columnWidth * zoom / m_activityRect.width() : 0;
}

int OrbTimelineView::time2x(double t) const
{
    if (!m_view || m_view->zoom == 0)
        return 0;
    // zoom is the number of seconds across the preview row: with 800 pixels and a zoom of 3600, a
    // time 900 seconds after pos lies 200 pixels right of the centre.
    const double x = (t - m_view->pos) * m_previewRect.width() / m_view->zoom +
                     (m_previewRect.left() + m_previewRect.right()) / 2;
    // NaN passes through std::clamp, and casting it or an out-of-range double to int is undefined.
    if (std::isnan(x))
        return 0;
    return int(std::clamp(x, double(INT_MIN), double(INT_MAX)));
}
