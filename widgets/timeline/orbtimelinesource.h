#pragma once

#include "widgets/orbstyle_export.h"
#include "widgets/timeline/orbtimelineview.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPixmap>

// What feeds a timeline view: the owner's side of its requests. The viewer implements it over
// the engine channel of the active window (a VideoFrame preview becomes previewReady with the
// frame's time in whole seconds and its image; an ActivityList becomes activityReady with its
// cells and the two ends of its time range in whole seconds); the widget gallery, the tests and
// the benchmark use a synthetic one.
//
// Answers may be emitted from any thread: bind() connects them with automatic connections, so
// the view's caches are only touched in the GUI thread. The time-zone conversion is connected
// directly, since the view asks for it while it paints.
class ORBSTYLE_EXPORT OrbTimelineSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The wall-clock time of the source for a UTC time, read back as if it were UTC.
    virtual qint64 toLocal(qint64 utc) const { return utc; }

    // Connects the view's requests and time-zone questions to this source and its answers,
    // events, range and position to the view.
    QList<QMetaObject::Connection> bind(OrbTimelineView* view);

public slots:
    virtual void requestPreview(double from, double to) = 0;
    virtual void requestActivity(double from, double to, int counts) = 0;

signals:
    void previewReady(double time, QPixmap picture);
    void activityReady(QList<unsigned char> values, double from, double to);
    void eventsChanged(OrbTimelineView::event_list events);
    void timeRangeChanged(double begin, double end);
    void positionChanged(double pos);
};
