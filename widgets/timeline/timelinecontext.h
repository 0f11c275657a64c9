#pragma once

// The two records a timeline view keeps outside itself so that its owner can take them away and
// give them back: the view context (range, zoom, position, selection) and the data context
// (caches of previews, activity and rendered strips, the queues of outstanding requests and the
// time-zone name). Owners hold them as opaque pointers; the view and its tests use this header.

#include "widgets/orbstyle_export.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QVector>

#include <optional>

namespace orbtimeline {

// The visible span is kept between ten seconds and a leap year.
constexpr double kMinZoom = 10;
constexpr double kMaxZoom = 31622400;

// Times are seconds since 1970-01-01 UTC with fractions; 0 as a selection end means not set.
struct ORBSTYLE_EXPORT ViewContext
{
    double begin = 0;
    double end = 0;
    double zoom = 0;
    double pos = 0;
    double selectionBegin = 0;
    double selectionEnd = 0;

    // Brings pos into [begin, end], zoom into its limits and the selection ends into the range
    // and into order.
    void validate();
};

struct PreviewEntry
{
    double time;
    QPixmap picture;
};

struct SpanRequest
{
    qint64 queuedAt; // whole seconds of the clock
    double from;
    double to;
    int count; // 0 for previews, the wanted number of samples for activity
    bool sent;
};

struct ActivitySample
{
    double time;
    int value; // one byte of an answer
};

struct StripEntry
{
    double from;
    double to;
    QPixmap picture;
};

// Outstanding requests for time spans. A span is asked for only after it has been queued for a
// few seconds, at most one request covers any span, and an unanswered request is asked again.
class ORBSTYLE_EXPORT RequestQueue
{
public:
    static constexpr qint64 kSettleSeconds = 3;
    static constexpr qint64 kRetrySeconds = 60;

    // Appends the span unless an entry, sent or not, already overlaps it; true when appended.
    bool add(double from, double to, int count, qint64 now);
    // Re-arms sent entries older than the retry time and drops unsent entries that lie wholly
    // outside the visible span [visibleBegin, visibleEnd].
    void prune(double visibleBegin, double visibleEnd, qint64 now);
    // The first unsent entry that has settled, now marked sent.
    std::optional<SpanRequest> takeReady(qint64 now);
    // Removes the sent entries that overlap an answered span; unsent entries stay.
    void answer(double from, double to);

    bool isEmpty() const { return m_entries.isEmpty(); }
    const QVector<SpanRequest>& entries() const { return m_entries; }

private:
    QVector<SpanRequest> m_entries;
};

struct ORBSTYLE_EXPORT DataContext
{
    static constexpr int kPreviewLimit = 100;
    static constexpr int kActivityLimit = 10000;
    // Strips beyond this many are dropped, oldest first, before a new one is stored.
    static constexpr int kStripLimit = 10;

    QVector<PreviewEntry> previews;
    RequestQueue previewRequests;
    QVector<ActivitySample> activity;
    RequestQueue activityRequests;
    QList<StripEntry> strips;
    QString timeZone;

    // Inserts in time order; a picture for a time already cached replaces it.
    void insertPreview(double time, const QPixmap& picture);
    // The first cached preview at or after floor(from), when it lies before to.
    const PreviewEntry* previewFor(double from, double to) const;

    // Replaces the samples in [from, to) by the values spread evenly over the span.
    void replaceActivity(const QList<unsigned char>& values, double from, double to);
    // The highest level (0 to 100) among the samples covering [from, to); -1 without data.
    int activityLevel(double from, double to) const;

    const StripEntry* findStrip(double t) const;
    void storeStrip(const StripEntry& strip);

    // Drops cached entries farthest outside [begin, end] until the limits hold or none is
    // left outside.
    void trimPreviews(double begin, double end);
    void trimActivity(double begin, double end);
};

// The level shown for one activity byte: bits 1 to 4 give 16 steps from 0 to 100.
constexpr int activityLevelOf(int value)
{
    return ((value & 0x1E) * 100) / 30;
}

// Removes entries of a time-ordered vector farthest outside [begin, end] (earliest first on equal
// distance) while it holds more than limit entries; entries inside the range are kept.
template <typename Entry> void trimOutside(QVector<Entry>& entries, int limit, double begin, double end)
{
    qsizetype lo = 0;
    qsizetype hi = entries.size();
    while (hi - lo > limit) {
        const bool frontOut = lo < hi && entries[lo].time < begin;
        const bool backOut = lo < hi && entries[hi - 1].time > end;
        if (!frontOut && !backOut)
            break;
        const double frontDistance = frontOut ? begin - entries[lo].time : -1;
        const double backDistance = backOut ? entries[hi - 1].time - end : -1;
        if (frontOut && frontDistance >= backDistance)
            ++lo;
        else
            --hi;
    }
    if (hi < entries.size())
        entries.erase(entries.begin() + hi, entries.end());
    if (lo > 0)
        entries.erase(entries.begin(), entries.begin() + lo);
}

} // namespace orbtimeline
