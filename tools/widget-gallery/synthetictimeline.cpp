/*
 * Fakes a recording archive for a timeline view: activity, pictures and events are computed from
 * the time and a seed, so equal options give equal answers. The constructor fixes the event list,
 * while activityAt() and previewAt() work out the rest on demand. Results leave as signals, either
 * in answer to the request slots or pushed ahead by prime(). show() has to come first for a view,
 * since it binds the view and sets the timing that prime() reads.
 */
#include "tools/widget-gallery/synthetictimeline.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Each step can be undone modulo 2^32, so different inputs never collide, yet neighbouring ones
// give unrelated-looking values. 0 stays 0.
quint32 mix(quint32 x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

} // namespace

SyntheticTimelineSource::SyntheticTimelineSource(const Options& options, QObject* parent)
    : OrbTimelineSource(parent), m_options(options)
{
    const double span = end() - begin();
    m_events.reserve(std::max(options.events, 0));
    for (int i = 0; i < options.events; ++i) {
        // Seeds 1 and 2 start 7919 inputs apart, so their events share hashes only in lists longer
        // than that.
        const quint32 h = mix(options.seed * 7919U + quint32(i));
        // The remainder is at most 1000002, which keeps t below end(). Events are stored in index
        // order, not sorted by time.
        const double t = begin() + span * (double(h % 1000003U) / 1000003.0);
        int id = int(h >> 24) % 16 + 1;
        if ((h >> 8) % 23 == 0)
            id = 254;
        else if ((h >> 8) % 37 == 0)
            id = 255;
        m_events.append(OrbTimelineView::event_entry{t, id});
    }
}

unsigned char SyntheticTimelineSource::activityAt(double t) const
{
    const qint64 local = toLocal(qint64(std::floor(t)));
    // A C++ remainder takes the sign of its dividend, so times before 1970 need the second step:
    // -1 gives second 86399 of day -1.
    const qint64 secondOfDay = ((local % 86400) + 86400) % 86400;
    const qint64 day = (local - secondOfDay) / 86400;
    const int weekday = int(((day + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
    const double hour = secondOfDay / 3600.0;
    // Busy from morning to evening, quieter at weekends, a little noise per minute.
    double level = 2 + 11 * std::exp(-std::pow((hour - 13.5) / 4.5, 2));
    if (weekday == 0 || weekday == 6)
        level *= 0.45;
    // The conversion to double comes before the subtraction so that the noise can reach -2;
    // unsigned 0 - 2 would wrap.
    level += double(mix(m_options.seed ^ quint32(local / 60)) % 5) - 2;
    // A weekday at 13:30 gives 13 plus noise, so 11 to 15; a weekend night can fall below zero and
    // is held at 0. The shift leaves bit 0 clear: 15 becomes 30.
    const int clamped = std::clamp(int(std::lround(level)), 0, 15);
    return static_cast<unsigned char>(clamped << 1);
}

QPixmap SyntheticTimelineSource::previewAt(double t) const
{
    const qint64 local = toLocal(qint64(std::floor(t)));
    const qint64 secondOfDay = ((local % 86400) + 86400) % 86400;
    const double hour = secondOfDay / 3600.0;
    // Half a sine wave from 06:00 to 18:00: 09:00 gives about 0.71, noon 1. The floor of 0.08
    // keeps night pictures from going black.
    const double light = std::clamp(std::sin((hour - 6) / 12 * M_PI), 0.08, 1.0);

    QPixmap picture(96, 72);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, 40);
    sky.setColorAt(0, QColor::fromRgbF(0.25 * light, 0.45 * light, 0.9 * light));
    sky.setColorAt(1, QColor::fromRgbF(0.6 * light, 0.7 * light, 0.85 * light));
    p.fillRect(0, 0, 96, 40, sky);
    p.fillRect(0, 40, 96, 32, QColor::fromRgbF(0.3 * light, 0.32 * light, 0.3 * light));
    p.fillRect(10, 18, 24, 22, QColor::fromRgbF(0.55 * light, 0.4 * light, 0.3 * light));
    const quint32 h = mix(m_options.seed ^ quint32(local / 30));
    // At most 69, so the 24 pixel wide shape ends inside the 96 pixel picture. Position and colour
    // change every 30 seconds.
    const int carX = int(h % 70);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv(int(h >> 8) % 360, 160, int(90 + 160 * light)));
    p.drawRoundedRect(carX, 46, 24, 12, 3, 3);
    p.setPen(QColor(255, 255, 255, 220));
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    p.drawText(QRect(0, 58, 94, 14), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("%1:%2")
                   .arg(secondOfDay / 3600, 2, 10, QLatin1Char('0'))
                   .arg(secondOfDay / 60 % 60, 2, 10, QLatin1Char('0')));
    return picture;
}

QList<unsigned char> SyntheticTimelineSource::activityOver(double from, double to, int counts) const
{
    QList<unsigned char> values;
    // At least one sample, so the division below never meets zero. Samples sit at the start of
    // each step: 0 to 60 with 4 counts reads 0, 15, 30 and 45.
    const int n = std::clamp(counts, 1, 100000);
    values.reserve(n);
    for (int i = 0; i < n; ++i)
        values.append(activityAt(from + i * (to - from) / n));
    return values;
}

bool SyntheticTimelineSource::inPreviewGap(double t) const
{
    return t >= begin() + m_options.previewGapFrom && t < begin() + m_options.previewGapTo;
}

void SyntheticTimelineSource::requestPreview(double from, double to)
{
    ++m_previewRequests;
    // Prefers the first whole second in the span: 10.2 to 12 gives 11, while 10.2 to 10.7 holds
    // none and keeps 10.2. A time in the gap is counted but gets no answer.
    const double whole = std::ceil(from);
    const double time = whole < to ? whole : from;
    if (!inPreviewGap(time))
        emit previewReady(time, previewAt(time));
}

void SyntheticTimelineSource::requestActivity(double from, double to, int counts)
{
    ++m_activityRequests;
    emit activityReady(activityOver(from, to, counts), from, to);
}

void SyntheticTimelineSource::show(OrbTimelineView* view, double pos, double zoom)
{
    // Bound before anything is emitted, so that the view hears the events and the primed answers.
    bind(view);
    view->setTiming(begin(), end(), pos, zoom);
    emit eventsChanged(m_events);
    view->viewport()->installEventFilter(this);
    prime(view);
}

bool SyntheticTimelineSource::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        if (auto* view = qobject_cast<OrbTimelineView*>(watched->parent()))
            prime(view);
    // The filter only watches; false lets the viewport's resize go on as usual.
    return false;
}

void SyntheticTimelineSource::prime(OrbTimelineView* view)
{
    const OrbTimelineView::timing_t timing = view->timing();
    const int w = view->viewport()->width();
    const int h = view->viewport()->height();
    // A width of 3 still gives one sample, and the negated test also turns away a NaN zoom.
    if (w < 3 || h < 10 || !(timing.zoom > 0))
        return;
    // The same span the view asks for: one zoom each side of the position, two samples per
    // four-pixel column.
    const int counts = (w - 1) / 2;
    emit activityReady(activityOver(timing.pos - timing.zoom, timing.pos, counts), timing.pos - timing.zoom,
                       timing.pos);
    emit activityReady(activityOver(timing.pos, timing.pos + timing.zoom, counts), timing.pos,
                       timing.pos + timing.zoom);

    // One preview per frame of the preview row, frames being aligned to the range's start.
    const int middle = (h - 8) / 2;
    // With h = 108 the row is 50 pixels high and a 4:3 frame 66.7 wide; at w = 801 and a zoom of
    // 3600 s that is 300 s per frame.
    const int previewHeight = (h - 8) - (middle + 1) + 1;
    const double frameDuration = previewHeight * 4 / 3.0 * timing.zoom / (w - 1);
    if (!(frameDuration > 0))
        return;
    const double start = std::max(timing.pos - timing.zoom / 2, timing.begin);
    const double stop = std::min(timing.pos + timing.zoom / 2 + frameDuration, timing.end);
    // Steps back to the frame edge at or before start: 1000 s into the range with 300 s frames
    // begins at 900.
    for (double t = timing.begin + std::floor((start - timing.begin) / frameDuration) * frameDuration;
         t < stop; t += frameDuration) {
        const double whole = std::ceil(t);
        const double time = whole < t + frameDuration ? whole : t;
        if (!inPreviewGap(time))
            emit previewReady(time, previewAt(time));
    }
}
