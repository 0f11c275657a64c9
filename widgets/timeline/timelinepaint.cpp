// How the timeline paints itself: scroll bar, previews, strips of band, activity and events,
// the scale with its ticks and labels, the marker band, the selection and the position line.
// Painting never fetches: a missing preview or activity only queues a request.
#include "widgets/timeline/orbtimelineview.h"

#include "widgets/timeline/timelinecontext.h"
#include "widgets/timeline/timescale.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

using orbtimeline::StripEntry;

namespace {

// Columns of one cached strip picture.
constexpr int kStripColumns = 100;
// Upper bounds on the loops, far above what any viewport needs.
constexpr int kMaxFrames = 4096;
constexpr int kMaxStrips = 256;
constexpr int kMaxTicks = 20000;

} // namespace

// Paints from back to front, and the order matters. The scroll bar comes before the clip to the
// range, so it keeps its full width, while previews and strips are cut at the range's ends.
// Columns come from time2x, which depends on the rectangles that recalcRects has just set.
void OrbTimelineView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), m_backgroundBrush);
    // The background is already filled, so without a usable range the viewport shows just that.
    // The negated comparison also turns away NaN, and the zoom test keeps zero out of the
    // divisions further on.
    if (!m_view || !(m_view->begin < m_view->end) || m_view->zoom < orbtimeline::kMinZoom)
        return;

    recalcRects();
    if (m_previewRect.width() <= 0 || m_activityRect.width() <= 0 || m_activityRect.height() <= 0)
        return;

    p.setPen(Qt::darkGray);
    p.setBrush(Qt::black);
    p.drawRect(m_scrollRect);
    p.setPen(Qt::gray);
    p.setBrush(Qt::darkGray);
    p.drawRect(m_thumbRect);

    const int rangeLeft = std::max(time2x(m_view->begin), 0);
    const int rangeRight = std::min(time2x(m_view->end), rangeLeft + viewport()->width() - 2);
    const QRect rangeClip(QPoint(rangeLeft, m_areaRect.top()), QPoint(rangeRight, m_areaRect.bottom()));
    p.setClipRect(rangeClip, Qt::IntersectClip);

    const double start = std::max(visibleBegin(), m_view->begin);

    if (m_frameDuration > 0) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        const double fd = m_frameDuration;
        // The grid of frames is anchored at begin, not at the visible edge, so a frame keeps its
        // times while the view scrolls. With begin 1000, start 2000 and 540 seconds a frame, the
        // first frame starts at 1540.
        double t = m_view->begin + std::floor((start - m_view->begin) / fd) * fd;
        // Frames run to the row's edge; those after the end of the range are clipped away.
        for (int n = 0; n < kMaxFrames && time2x(t) < m_previewRect.right(); ++n) {
            const int x = time2x(t);
            drawFrame(t, t + fd, p,
                      QRect(QPoint(x, m_previewRect.top()),
                            QPoint(x + int(m_frameWidth) - 1, m_previewRect.bottom())));
            t += fd;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    drawStrips(p, start);
    drawScale(p);
    // drawScale leaves the clip on the marker band, so the range clip has to be put back before
    // the selection is drawn.
    p.setClipRect(rangeClip, Qt::ReplaceClip);
    drawSelection(p);
}

// Walks the visible time in strips of kStripColumns columns, aligned on begin like the frames. A
// strip missing from the cache gets its activity and band painted once and is then stored, while
// events are added to a local copy on each paint. Without a data context nothing is cached.
void OrbTimelineView::drawStrips(QPainter& p, double start)
{
    const double stripDuration = kStripColumns * m_columnDuration;
    if (!(stripDuration > 0))
        return;
    const int height = m_activityRect.bottom() + 1;
    const double cd = m_columnDuration;
    double t = m_view->begin + std::floor((start - m_view->begin) / stripDuration) * stripDuration;
    for (int n = 0; n < kMaxStrips && time2x(t) <= m_activityRect.right(); ++n) {
        double stripEnd = t + stripDuration;
        QPixmap strip;
        if (const StripEntry* cached = m_data ? m_data->findStrip(t) : nullptr) {
            strip = cached->picture;
            // A cached strip may start before t, so its own ends decide its place. findStrip
            // returns only strips that end after t, which keeps the loop moving.
            t = cached->from;
            stripEnd = cached->to;
        } else {
            const int x0 = time2x(t);
            const int width = time2x(stripEnd) - x0;
            if (width <= 0) {
                t = stripEnd;
                continue;
            }
            strip = QPixmap(width, height);
            {
                // This scope ends the painter before the pixmap is copied into the cache.
                QPainter sp(&strip);
                for (double c = t; c < stripEnd; c += cd) {
                    // Both edges go through time2x, so a column ends exactly where the next begins
                    // and rounding leaves no gap.
                    const int left = time2x(c) - x0;
                    const int right = time2x(c + cd) - x0;
                    // Each column is painted over its own pixels only; a wider rectangle would
                    // be painted over by the columns to its right anyway.
                    drawActivity(c, c + cd, sp, QRect(left, 5, right - left, height));
                    drawTimecode(c, c + cd, sp, QRect(QPoint(left, 0), QPoint(right - 1, 5)));
                }
            }
            // The cached picture shares its pixels with strip until the painter below opens on
            // strip and detaches it.
            if (m_data)
                m_data->storeStrip(StripEntry{t, stripEnd, strip});
        }
        {
            // Events go on this copy only, so new events never stale the cached strip.
            QPainter sp(&strip);
            drawEvents(t, stripEnd, sp, strip.rect());
        }
        const int x0 = time2x(t);
        // The target width follows the current zoom, so a strip cached at another zoom is
        // stretched to fit until the cache is emptied.
        p.drawPixmap(QRect(x0, 0, time2x(stripEnd) - x0, height), strip);
        t = stripEnd;
    }
}

// Draws the ticks while gathering label outlines into two paths, which are filled after the loop.
// A label touching the marker band is in both: black first, then white over the same shape once
// the band is tinted. The clip is still on the band at return.
void OrbTimelineView::drawScale(QPainter& p)
{
    QLinearGradient gradient(0, m_scaleRect.top(), 0, m_scaleRect.bottom());
    gradient.setColorAt(0, QColor(255, 218, 123));
    gradient.setColorAt(1, QColor(250, 254, 181));
    p.setBrush(gradient);
    p.drawRect(m_scaleRect);

    const orbtimeline::ScaleSteps steps = orbtimeline::scaleStepsFor(m_view->zoom);
    // Ticks fall on multiples of the tick step in the source's local time, so that labels land
    // on local hours and days in every zone; the zone's offset is asked once per paint.
    const qint64 probe = qint64(std::floor(visibleBegin()));
    const double offset = m_data ? double(applyTZ(m_data->timeZone, probe) - probe) : 0.0;
    // An offset of 3600, a tick of 600 and a visible begin of 1000 give 7 * 600 - 3600 = 600, the
    // last tick at or before the left edge.
    const double firstTick = std::floor((visibleBegin() + offset) / steps.tick) * steps.tick - offset;
    double local = firstTick + offset;
    // Only the first tick goes through time2x; the others add a fractional step to a double, so
    // truncation does not build up from tick to tick.
    double x = time2x(firstTick);
    const double stepPixels = m_scaleRect.width() * steps.tick / m_view->zoom;

    QStyleOptionViewItem options;
    initViewItemOption(&options);
    if (options.font != m_labelFont) {
        m_labelFont = options.font;
        m_tickLabels.clear();
    }
    // Labels under the marker band are filled a second time, in white.
    const QRect band(QPoint(m_markerRect.left(), 0), QPoint(m_markerRect.right(), m_previewRect.bottom()));
    QPainterPath labels;
    QPainterPath bandLabels;
    // Going 100 pixels past the edge lets a label centred just outside still show its left part.
    for (int n = 0; n < kMaxTicks && x < m_scaleRect.right() + 100; ++n) {
        const bool labelled = std::fmod(local, steps.label) < 1;
        const int column = int(x);
        p.fillRect(QRect(QPoint(column, m_scaleRect.top() + (labelled ? 4 : 10)),
                         QPoint(column, m_scaleRect.bottom())),
                   Qt::darkGray);
        if (labelled) {
            const QString text = orbtimeline::tickLabel(qint64(local));
            if (!text.isEmpty()) {
                const TickLabel& label = cachedLabel(text);
                const QPointF origin(column - label.box.width() / 2 + label.box.left(),
                                     m_scaleRect.bottom() - 2);
                const QPainterPath outline = label.outline.translated(origin);
                labels.addPath(outline);
                // The box only decides whether a label is added; the clip cuts it at the band's
                // edges.
                if (label.box.translated(origin.toPoint()).intersects(band))
                    bandLabels.addPath(outline);
            }
        }
        x += stepPixels;
        local += steps.tick;
    }
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.fillPath(labels, Qt::black);
    p.restore();

    // The marker band at the centre: labels inside it read white on blue.
    p.setClipRect(band, Qt::ReplaceClip);
    p.setPen(QColor(64, 128, 255, 64));
    p.setBrush(QColor(64, 128, 255, 32));
    p.drawRect(band);
    p.drawPixmap(m_markerRect, m_markerPicture);
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.fillPath(bandLabels, Qt::white);
    p.restore();
}

// Returns a label's outline and bounding box, made on first use around the origin so that the
// caller can shift them into place. Use the reference only until the next call, which may clear
// the table. Clearing comes before the lookup, so it cannot remove the entry being returned.
const OrbTimelineView::TickLabel& OrbTimelineView::cachedLabel(const QString& text)
{
    // Outlining and measuring text run the font's hinting each time; labels repeat from paint
    // to paint.
    if (m_tickLabels.size() > 256)
        m_tickLabels.clear();
    auto found = m_tickLabels.find(text);
    if (found == m_tickLabels.end()) {
        TickLabel label;
        label.outline.addText(0, 0, m_labelFont, text);
        label.box = QFontMetrics(m_labelFont).boundingRect(text);
        found = m_tickLabels.insert(text, label);
    }
    return *found;
}

// The tint needs both ends, but each end that is set gets its own line, so the first click on the
// scale already shows. The position line is drawn last to stay on top.
void OrbTimelineView::drawSelection(QPainter& p)
{
    const double selBegin = m_view->selectionBegin;
    const double selEnd = m_view->selectionEnd;
    if (selBegin != 0 && selEnd != 0 && visibleBegin() <= selEnd && visibleEnd() >= selBegin) {
        const int left = std::max(time2x(selBegin), m_previewRect.left());
        const int right = std::min(time2x(selEnd), m_previewRect.right());
        const QRect fragment(QPoint(left, m_positionRect.top()), QPoint(right, m_positionRect.bottom()));
        p.fillRect(fragment, QColor(255, 192, 0, 32));
        p.fillRect(QRect(fragment.left(), fragment.top(), fragment.width(), 1), m_selectionEdgeBrush);
        p.fillRect(QRect(fragment.left(), fragment.bottom(), fragment.width(), 1), m_selectionEdgeBrush);
    }
    for (double edge : {selBegin, selEnd}) {
        if (edge == 0)
            continue;
        const int x = time2x(edge);
        if (x >= m_previewRect.left() && x <= m_previewRect.right())
            p.fillRect(m_positionRect.translated(x - m_positionRect.left(), 0), m_selectionEdgeBrush);
    }
    p.fillRect(m_positionRect, m_positionBrush);
}

// Shows a found preview scaled into the frame with a narrow margin, or else the placeholder, and
// then queues a request for the span.
void OrbTimelineView::drawFrame(double from, double to, QPainter& p, const QRect& r)
{
    if (const QPixmap* preview = findPreview(from, to)) {
        p.drawPixmap(r.adjusted(1, 2, -1, -2), *preview);
        return;
    }
    // A frame's width is derived from its height, so comparing heights is enough to notice a new
    // size.
    if (m_framePlaceholder.isNull() || m_framePlaceholder.height() != r.height())
        buildFramePlaceholder(r.size());
    p.drawPixmap(r, m_framePlaceholder);
    schedulePreviewReq(from, to);
}

void OrbTimelineView::buildFramePlaceholder(const QSize& size)
{
    m_framePlaceholder = QPixmap(size);
    m_framePlaceholder.fill(Qt::black);
    QPainter fp(&m_framePlaceholder);
    const QRect inner(QPoint(0, 2), QPoint(size.width() - 3, size.height() - 3));
    const int w = inner.width();
    const int h = inner.height();
    fp.setBrush(Qt::black);
    fp.setPen(Qt::lightGray);
    fp.drawRect(inner);
    fp.setClipRect(inner.adjusted(0, 0, 1, 1), Qt::IntersectClip);

    // A gloss over the top quarter of the frame, rounded at its lower corners.
    const int top = inner.top();
    const int left = inner.left();
    const int right = inner.right();
    const int bottom = inner.bottom();
    const int eighth = h / 8;
    const int quarter = h / 4;
    QPainterPath gloss;
    gloss.moveTo(left, top);
    gloss.lineTo(right, top);
    gloss.lineTo(right, top + (quarter - eighth));
    gloss.cubicTo(QPointF(right, top + (quarter - eighth) + 5),
                  QPointF(right - eighth + eighth * 0.5, top + quarter),
                  QPointF(right - eighth, top + quarter));
    gloss.lineTo(left + eighth, top + quarter);
    gloss.cubicTo(QPointF(left + eighth - 5, top + quarter),
                  QPointF(left, top + eighth + quarter - eighth * 0.5),
                  QPointF(left, top + eighth + quarter));
    gloss.closeSubpath();
    // The shine fades to nothing at the lowest point of the gloss, eighth + quarter below the top.
    QLinearGradient shine(0, top, 0, top + eighth + quarter);
    shine.setColorAt(0, QColor(255, 255, 255, 96));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    fp.fillPath(gloss, shine);

    // Film perforations along the top and bottom edges.
    const int pitch = w / 8;
    const int gap = pitch / 4;
    const int hole = pitch - gap;
    // For w under 8 the pitch is 0, and the loop below would not advance.
    if (pitch <= 0 || hole <= 0)
        return;
    // Nine holes and eight gaps are centred, and the clip cuts whatever sticks out. For w = 118
    // the pitch is 14, the gap 3 and the hole 11, so x runs from -2 to 110.
    for (int x = (w - 9 * hole - 8 * gap) / 2; x < w; x += pitch) {
        fp.drawRect(QRect(left + x, top + gap, hole - 1, hole - 1));
        fp.drawRect(QRect(left + x, bottom - gap - hole, hole - 1, hole - 1));
    }
}

void OrbTimelineView::drawActivity(double from, double to, QPainter& p, const QRect& r)
{
    const int level = calcActivity(from, to);
    // Missing data gets its own brush, apart from level 0, which shows the bare activity
    // background.
    if (level < 0) {
        p.fillRect(r, m_noActivityBrush);
        return;
    }
    p.fillRect(r, m_activityBackBrush);
    // A level of 50 on 80 rows gives a bar of 40 rows in brush 2. The + 1 below is needed because
    // bottom() is the last row inside the rectangle.
    const int bar = r.height() * level / 100;
    const int brush = level < 25 ? 0 : level < 50 ? 1 : level < 75 ? 2 : 3;
    p.fillRect(QRect(r.left(), r.bottom() - bar + 1, r.width(), bar), m_activityBrushes[brush]);
}

void OrbTimelineView::drawTimecode(double from, double to, QPainter& p, const QRect& r)
{
    // The local time at the column's middle picks the brush, so the zone is applied for each
    // column, unlike the scale's single offset per paint.
    qint64 middle = qint64(from + (to - from) / 2);
    if (m_data)
        middle = applyTZ(m_data->timeZone, middle);
    const int brush = orbtimeline::bandBrushIndex(middle);
    p.fillRect(r, brush < 0 ? QBrush(Qt::black) : m_bandBrushes[brush]);
}

// Fills the table in pairs, a downward and an upward triangle for each colour: 0 and 1 black, 2
// and 3 yellow, 4 and 5 red. drawEvents relies on this order and on the tips lying at x = 4.
void OrbTimelineView::buildEventMarkers()
{
    const QColor fills[3] = {Qt::black, Qt::yellow, Qt::red};
    for (int i = 0; i < 6; ++i) {
        QPixmap marker(16, 16);
        marker.fill(Qt::transparent);
        QPainter mp(&marker);
        mp.setPen(Qt::white);
        mp.setBrush(fills[i / 2]);
        const QPolygon down{QPoint(0, 0), QPoint(8, 0), QPoint(4, 4)};
        const QPolygon up{QPoint(0, 15), QPoint(8, 15), QPoint(4, 11)};
        mp.drawPolygon(i % 2 == 0 ? down : up);
        m_eventMarkers[i] = marker;
    }
}

void OrbTimelineView::drawEvents(double from, double to, QPainter& p, const QRect& r)
{
    if (m_eventMarkers[0].isNull())
        buildEventMarkers();
    if (!(to > from))
        return;
    const event_list events = findEvents(from, to);
    for (const event_entry& e : events) {
        // On a strip of 300 pixels for 600 seconds, an event 150 seconds in gets column 75.
        const int x = r.left() + int(r.width() * (e.time - from) / (to - from));
        QColor colour = Qt::white;
        int pair = 0;
        // Ids other than 254 and 255 keep the white line and the black pair.
        if (e.id == 254) {
            colour = Qt::yellow;
            pair = 2;
        } else if (e.id == 255) {
            colour = Qt::red;
            pair = 4;
        }
        p.fillRect(QRect(x, r.top(), 1, r.height()), colour);
        // The shift by 4 puts the triangle tips on the line; bottom() - 15 aligns the last of the
        // picture's 16 rows with the strip's last row.
        p.drawPixmap(x - 4, r.top(), m_eventMarkers[pair]);
        p.drawPixmap(x - 4, r.bottom() - 15, m_eventMarkers[pair + 1]);
    }
}
