#pragma once

#include "widgets/orbstyle_export.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPixmap>

#include <ctime>
#include <functional>

class QTimer;

namespace orbtimeline {
struct DataContext;
struct ViewContext;
} // namespace orbtimeline

// The archive timeline: around the current position it shows a time scale, a day/night and
// weekday band, an activity histogram, event markers, a row of previews, the selected fragment
// and a scroll bar over the recorded range. It never reads an archive: it asks its owner for
// previews and activity by signal (requestPreview, requestActivity), takes the answers through
// updatePreviewImage and updateActivity, gets events through setEventList and asks the owner to
// convert times into the source's time zone through UtcToTimeZone (connect that one directly).
//
// Everything that belongs to one source lives in two contexts the owner can swap in and out
// (opaque pointers): the view context (range, zoom, position, selection) and the data context
// (caches and request queues). Times are seconds since 1970 UTC as doubles.
class ORBSTYLE_EXPORT OrbTimelineView : public QAbstractItemView
{
    Q_OBJECT
    Q_PROPERTY(Qt::ScrollBarPolicy verticalScrollBarPolicy READ verticalScrollBarPolicy WRITE
                   setVerticalScrollBarPolicy DESIGNABLE false)
    Q_PROPERTY(Qt::ScrollBarPolicy horizontalScrollBarPolicy READ horizontalScrollBarPolicy WRITE
                   setHorizontalScrollBarPolicy DESIGNABLE false)

public:
    struct timerange
    {
        double begin;
        double end;
    };
    struct timing_t
    {
        double begin;
        double end;
        double pos;
        double zoom;
    };
    struct event_entry
    {
        double time; // seconds since 1970
        int id;      // event code; 254 and 255 have colours of their own
    };
    typedef QList<event_entry> event_list;

    // Seconds since 1970 for the request queues; the system clock unless replaced.
    using Clock = std::function<qint64()>;

    explicit OrbTimelineView(QWidget* parent = nullptr);
    ~OrbTimelineView() override;

    // Contexts. The view owns what it created until it is detached; a detached context belongs
    // to whoever detached it. The destructor destroys the attached view context, and a data
    // context the view made that was never handed out.
    void createViewContext();
    void attachViewContext(void* context);
    void* detachViewContext();
    void destroyViewContext();
    void createDataContext();
    void attachDataContext(void* context);
    void* detachDataContext();
    void* getDataContext() const;
    void destroyDataContext();
    static void destroyDataContext(void* context);

    // Timing; a view context must be attached.
    timerange timeRange() const;
    double zoom() const;
    double pos() const;
    timing_t timing() const;
    // Both ends, or {0, 0} while either is unset.
    timerange selection() const;
    void setTiming(double begin, double end, double pos, double zoom);
    void setTimeRange(double begin, double end);
    void setZoom(double zoom);
    void setPos(double pos);

    void setTZ(const QString& zone);
    QString TZ() const;

    void setClock(Clock clock);

    QSize sizeHint() const override;

    // Item-view members; the suite never sets a model.
    void setModel(QAbstractItemModel* model) override;
    QModelIndex indexAt(const QPoint& point) const override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

public slots:
    void updatePosition(double pos);
    void updateTimeRange(double begin, double end);
    void setEventList(OrbTimelineView::event_list list);
    void updatePreviewImage(double time, QPixmap picture);
    void updateActivity(QList<unsigned char> values, double from, double to);
    void* swapViewContext(void* context);
    void* swapDataContext(void* context);

signals:
    // Replace t in place by the same moment as the zone's wall clock read as UTC.
    void UtcToTimeZone(QString zone, time_t& t);
    void positionChangingUI(double pos);
    void positionChangedUI(double pos);
    void zoomChangingUI(double zoom);
    void zoomChangedUI(double zoom);
    void selectionChangedUI(double from, double to);
    void requestPreview(double from, double to);
    void requestActivity(double from, double to, int counts);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

    // Hooks for subclasses; the view itself needs nothing when a context changes.
    virtual void dataContextChanged() {}
    virtual void viewContextChanged() {}

private slots:
    void onTimer();

private:
    enum Interaction
    {
        ScrollDragged = 1,
        ScrollPressed = 2,
        ScaleDragged = 4,
        ScalePressed = 8,
        PreviewDragged = 16,
        PreviewPressed = 32
    };

    void loadPictures();
    // Drops the attached context, destroying it when the view made it and never handed it out.
    void forgetViewContext();
    void forgetDataContext();
    void recalcRects();
    int time2x(double t) const;
    void validateViewContext();
    void calculateMaximum();
    QRect itemRect() const { return m_itemRect; }
    bool interacting() const { return m_interaction != 0; }
    double visibleBegin() const;
    double visibleEnd() const;
    qint64 now() const;

    void drawFrame(double from, double to, QPainter& painter, const QRect& r);
    void drawEvents(double from, double to, QPainter& painter, const QRect& r);
    void drawActivity(double from, double to, QPainter& painter, const QRect& r);
    void drawTimecode(double from, double to, QPainter& painter, const QRect& r);
    void drawScale(QPainter& painter);
    // A tick label's outline at the origin and the box its font measures for it.
    struct TickLabel
    {
        QPainterPath outline;
        QRect box;
    };
    const TickLabel& cachedLabel(const QString& text);
    void drawStrips(QPainter& painter, double start);
    void drawSelection(QPainter& painter);
    int calcActivity(double from, double to);
    const QPixmap* findPreview(double from, double to) const;
    event_list findEvents(double from, double to) const;
    void schedulePreviewReq(double from, double to);
    void scheduleActivityReq(double from, double to, int count);
    void startRequestTimer();
    qint64 applyTZ(const QString& zone, qint64 t);
    void buildEventMarkers();
    void buildFramePlaceholder(const QSize& size);
    void emptyStripCache();
    void repaintView();

    QRect m_itemRect;
    unsigned m_rowsPerItem = 5;
    orbtimeline::DataContext* m_data = nullptr;
    orbtimeline::ViewContext* m_view = nullptr;
    // Whether the attached context was made by the view and nobody else has been given it.
    mutable bool m_ownsData = false;
    bool m_ownsView = false;

    QRect m_areaRect;
    QRect m_bandRect;
    QRect m_activityRect;
    QRect m_scaleRect;
    QRect m_markerRect;
    QRect m_previewRect;
    QRect m_scrollRect;
    QRect m_thumbRect;
    QRect m_positionRect;
    double m_frameWidth = 0;
    double m_frameDuration = 0;
    double m_columnWidth = 4.0;
    double m_columnDuration = 0;

    int m_interaction = 0;
    int m_lastX = 0;
    int m_lastY = 0;

    QPixmap m_markerPicture;
    QPixmap m_eventMarkers[6];
    QBrush m_backgroundBrush;
    QBrush m_noActivityBrush;
    QBrush m_activityBrushes[4];
    QBrush m_activityBackBrush;
    QBrush m_bandBrushes[6];
    QBrush m_positionBrush;
    QBrush m_selectionEdgeBrush;
    QPixmap m_framePlaceholder;
    QFont m_labelFont;
    QHash<QString, TickLabel> m_tickLabels;

    double m_deferredBegin = 0;
    double m_deferredEnd = 0;
    QTimer* m_requestTimer = nullptr;
    event_list m_events;
    Clock m_clock;
};

ORBSTYLE_EXPORT bool EventEntryLessThan(const OrbTimelineView::event_entry& a,
                                        const OrbTimelineView::event_entry& b);
ORBSTYLE_EXPORT bool EventEntryGreaterThan(const OrbTimelineView::event_entry& a,
                                           const OrbTimelineView::event_entry& b);

Q_DECLARE_METATYPE(OrbTimelineView::event_entry)
