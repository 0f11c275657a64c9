/*
 * Joins a view and a source in both directions, and hands back the connections so that the caller
 * can undo exactly this pairing.
 */
#include "widgets/timeline/orbtimelinesource.h"

// Each call adds a new set of connections, so disconnect the returned list before binding the same
// pair again, or every signal arrives twice.
QList<QMetaObject::Connection> OrbTimelineSource::bind(OrbTimelineView* view)
{
    return {
        connect(view, &OrbTimelineView::requestPreview, this, &OrbTimelineSource::requestPreview),
        connect(view, &OrbTimelineView::requestActivity, this, &OrbTimelineSource::requestActivity),
        connect(
            view, &OrbTimelineView::UtcToTimeZone, this,
            [this](const QString&, time_t& t) { t = time_t(toLocal(t)); }, Qt::DirectConnection),
        connect(this, &OrbTimelineSource::previewReady, view, &OrbTimelineView::updatePreviewImage),
        connect(this, &OrbTimelineSource::activityReady, view, &OrbTimelineView::updateActivity),
        connect(this, &OrbTimelineSource::eventsChanged, view, &OrbTimelineView::setEventList),
        connect(this, &OrbTimelineSource::timeRangeChanged, view, &OrbTimelineView::updateTimeRange),
        connect(this, &OrbTimelineSource::positionChanged, view, &OrbTimelineView::updatePosition),
    };
}
