#pragma once

#include "widgets/timeline/orbtimelinesource.h"

#include <QPixmap>

// A week of recordings that never happened: activity that follows the working day and the
// week, preview pictures painted on request, and events of every colour. It answers each request
// at once; prime() answers what a view will ask for at its current zoom and position, so that a
// screenshot or a benchmark does not wait for the view's request timer.
class SyntheticTimelineSource : public OrbTimelineSource
{
    Q_OBJECT

public:
    struct Options
    {
        double begin = 1718150400; // Wednesday 2024-06-12 00:00 UTC
        double days = 7;
        int events = 300;
        qint64 utcOffset = 3 * 3600;
        quint32 seed = 1;
        // A stretch without pictures (a camera that was off), in seconds after begin; none when
        // equal.
        double previewGapFrom = 0;
        double previewGapTo = 0;
    };

    explicit SyntheticTimelineSource(const Options& options, QObject* parent = nullptr);

    double begin() const { return m_options.begin; }
    double end() const { return m_options.begin + m_options.days * 86400; }
    qint64 toLocal(qint64 utc) const override { return utc + m_options.utcOffset; }

    // The activity byte for a moment: bits 1 to 4 carry the level.
    unsigned char activityAt(double t) const;
    QPixmap previewAt(double t) const;
    const OrbTimelineView::event_list& events() const { return m_events; }

    int previewRequests() const { return m_previewRequests; }
    int activityRequests() const { return m_activityRequests; }

    // Binds the view, gives it the range, a position and zoom and the events, and primes it
    // now and whenever its viewport changes size.
    void show(OrbTimelineView* view, double pos, double zoom);
    // Answers the activity and previews the view needs for its current viewport.
    void prime(OrbTimelineView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void requestPreview(double from, double to) override;
    void requestActivity(double from, double to, int counts) override;

private:
    QList<unsigned char> activityOver(double from, double to, int counts) const;
    bool inPreviewGap(double t) const;

    Options m_options;
    OrbTimelineView::event_list m_events;
    int m_previewRequests = 0;
    int m_activityRequests = 0;
};
