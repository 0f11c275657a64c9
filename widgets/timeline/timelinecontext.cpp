/*
 * Clamps a timeline's view settings and keeps its caches of previews, activity samples and
 * rendered strips, together with queues of time spans still to be fetched. Previews and samples
 * stay sorted by time, because lookups, replacement and trimming depend on that order. A request
 * passes from add, through takeReady once it has settled, to answer, while prune re-arms or drops
 * it on the way. The caller supplies the clock, so the queue runs no timer of its own.
 */
#include "widgets/timeline/timelinecontext.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orbtimeline {

void ViewContext::validate()
{
    if (pos < begin)
        pos = begin;
    else if (pos > end)
        pos = end;
    zoom = std::min(zoom, kMaxZoom);
    if (zoom < kMinZoom)
        zoom = kMinZoom;
    // With 0 as unset, a lone positive end lands in selectionEnd, as 0 sorts below it.
    if (selectionEnd < selectionBegin)
        std::swap(selectionBegin, selectionEnd);
    for (double* edge : {&selectionBegin, &selectionEnd}) {
        // Clamping an unset end could turn it into a real selection edge at begin.
        if (*edge == 0)
            continue;
        if (*edge > end)
            *edge = end;
        else if (*edge < begin)
            *edge = begin;
    }
}

namespace {

bool overlaps(const SpanRequest& r, double from, double to)
{
    // The test is closed at to and open at from: a request for 10 to 20 overlaps 0 to 10 but not
    // 20 to 30.
    return r.from <= to && r.to > from;
}

template <typename Entry> auto firstAtOrAfter(const QVector<Entry>& entries, double t)
{
    return std::lower_bound(entries.cbegin(), entries.cend(), t,
                            [](const Entry& e, double value) { return e.time < value; });
}

} // namespace

bool RequestQueue::add(double from, double to, int count, qint64 now)
{
    for (const SpanRequest& r : std::as_const(m_entries))
        if (overlaps(r, from, to))
            return false;
    m_entries.append(SpanRequest{now, from, to, count, false});
    return true;
}

void RequestQueue::prune(double visibleBegin, double visibleEnd, qint64 now)
{
    for (qsizetype i = 0; i < m_entries.size();) {
        SpanRequest& r = m_entries[i];
        // Sending leaves queuedAt alone, so the retry time runs from queueing: an entry queued at
        // 100 is re-armed at 161 and must then settle again.
        if (r.sent && now - r.queuedAt > kRetrySeconds) {
            r.sent = false;
            r.queuedAt = now;
        }
        // After a removal i stays put, because the next entry has moved into its slot.
        if (!r.sent && (r.from > visibleEnd || r.to <= visibleBegin))
            m_entries.removeAt(i);
        else
            ++i;
    }
}

std::optional<SpanRequest> RequestQueue::takeReady(qint64 now)
{
    for (SpanRequest& r : m_entries)
        if (!r.sent && now - r.queuedAt >= kSettleSeconds) {
            r.sent = true;
            return r;
        }
    return std::nullopt;
}

void RequestQueue::answer(double from, double to)
{
    m_entries.removeIf([from, to](const SpanRequest& r) { return r.sent && overlaps(r, from, to); });
}

void DataContext::insertPreview(double time, const QPixmap& picture)
{
    // The iterator serves only to compute an index, since writing may detach or reallocate the
    // vector.
    auto at = firstAtOrAfter(previews, time);
    if (at != previews.cend() && at->time == time) {
        previews[at - previews.cbegin()].picture = picture;
        return;
    }
    previews.insert(at - previews.cbegin(), PreviewEntry{time, picture});
}

const PreviewEntry* DataContext::previewFor(double from, double to) const
{
    // Rounding down lets a preview stamped 12 serve a frame that starts at 12.7.
    auto at = firstAtOrAfter(previews, std::floor(from));
    if (at != previews.cend() && at->time < to)
        return &*at;
    return nullptr;
}

void DataContext::replaceActivity(const QList<unsigned char>& values, double from, double to)
{
    const qsizetype n = values.size();
    const qsizetype first = firstAtOrAfter(activity, from) - activity.cbegin();
    if (to > from) {
        const qsizetype last = firstAtOrAfter(activity, to) - activity.cbegin();
        QVector<ActivitySample> fresh;
        fresh.reserve(n);
        // Four values over 100 to 108 land at 100, 102, 104 and 106.
        for (qsizetype i = 0; i < n; ++i)
            fresh.append(ActivitySample{from + double(i) * (to - from) / double(n), values[i]});
        activity.erase(activity.begin() + first, activity.begin() + last);
        activity.insert(first, fresh.size(), ActivitySample{});
        std::copy(fresh.cbegin(), fresh.cend(), activity.begin() + first);
        return;
    }
    // An empty or reversed span removes nothing; its samples are inserted one by one.
    for (qsizetype i = 0; i < n; ++i) {
        const ActivitySample s{from + double(i) * (to - from) / double(n), values[i]};
        auto at = firstAtOrAfter(activity, s.time);
        if (at != activity.cend() && at->time == s.time)
            activity[at - activity.cbegin()].value = s.value;
        else
            activity.insert(at - activity.cbegin(), s);
    }
}

int DataContext::activityLevel(double from, double to) const
{
    const auto p = firstAtOrAfter(activity, from);
    const auto q = firstAtOrAfter(activity, to);
    // A span reaching past the last sample also gives -1; the loop below reads q itself, so q must
    // exist.
    if (p == activity.cend() || q == activity.cend() || p == q)
        return -1;
    int level = 0;
    for (auto s = p; s <= q; ++s)
        level = std::max(level, activityLevelOf(s->value));
    return level;
}

const StripEntry* DataContext::findStrip(double t) const
{
    // The search runs from the newest strip back, so a later one wins where two overlap.
    for (qsizetype i = strips.size() - 1; i >= 0; --i)
        if (strips[i].from <= t && t < strips[i].to)
            return &strips[i];
    return nullptr;
}

void DataContext::storeStrip(const StripEntry& strip)
{
    // Trimming precedes the append, so up to 11 strips are held on return.
    while (strips.size() > kStripLimit)
        strips.removeFirst();
    strips.append(strip);
}

void DataContext::trimPreviews(double begin, double end)
{
    trimOutside(previews, kPreviewLimit, begin, end);
}

void DataContext::trimActivity(double begin, double end)
{
    trimOutside(activity, kActivityLimit, begin, end);
}

} // namespace orbtimeline
