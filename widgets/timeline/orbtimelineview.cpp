/*
 * Holds the timeline's state and moves data between its owner and the caches. An activity lookup
 * that misses queues requests, a one-second timer emits those that are ready, and the update slots
 * store the answers, mark the requests answered and repaint. Timing setters all go through
 * setTiming, which holds changes back while the user is interacting. Either context can be null
 * between a detach and an attach, so code that uses one has to test its pointer first. The
 * item-view members at the end work from the model and scroll bar and use neither context.
 */
#include "widgets/timeline/orbtimelineview.h"

#include "widgets/timeline/timelinecontext.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <algorithm>
#include <memory>

using orbtimeline::DataContext;
using orbtimeline::ViewContext;

namespace {

const QString kPictures = QStringLiteral(":/timeline/Resources/timeline/");

QBrush tileBrush(const char* name)
{
    return QBrush(QPixmap(kPictures + QLatin1String(name)));
}

// Previews are shown without transparency, whatever the source delivers.
QPixmap opaque(const QPixmap& picture)
{
    if (!picture.hasAlphaChannel())
        return picture;
    // ARGB32 keeps colours unmultiplied by alpha, so dropping the alpha channel in the step to
    // RGB32 leaves a translucent pixel with its full colour.
    return QPixmap::fromImage(
        picture.toImage().convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB32));
}

} // namespace

bool EventEntryLessThan(const OrbTimelineView::event_entry& a, const OrbTimelineView::event_entry& b)
{
    return a.time < b.time;
}

bool EventEntryGreaterThan(const OrbTimelineView::event_entry& a, const OrbTimelineView::event_entry& b)
{
    return a.time > b.time;
}

OrbTimelineView::OrbTimelineView(QWidget* parent) : QAbstractItemView(parent)
{
    QStyleOptionViewItem options;
    initViewItemOption(&options);
    // The sample text fixes the width of one item cell for the item-view geometry. moveTop
    // replaces the baseline-relative top that boundingRect returns.
    m_itemRect = QFontMetrics(options.font).boundingRect(QStringLiteral("000:000:000"));
    m_itemRect.moveTop(m_itemRect.height() / 2);
    loadPictures();
    // Contexts are kept as raw pointers because they cross the public interface as void*. The flag
    // beside each pointer records whether the view must delete it.
    m_data = std::make_unique<DataContext>().release();
    m_ownsData = true;
    m_view = std::make_unique<ViewContext>().release();
    m_ownsView = true;
    m_requestTimer = new QTimer(this);
    // The timer is only configured here; startRequestTimer starts it when a request is queued.
    m_requestTimer->setInterval(1000);
    connect(m_requestTimer, &QTimer::timeout, this, &OrbTimelineView::onTimer);
}

OrbTimelineView::~OrbTimelineView()
{
    // This deletes the attached view context whoever made it, while a data context goes only if
    // still owned. The change hooks reached from here run this class's versions, because the
    // subclass part is already destroyed.
    destroyViewContext();
    if (m_ownsData)
        destroyDataContext();
}

void OrbTimelineView::loadPictures()
{
    m_markerPicture = QPixmap(kPictures + QStringLiteral("scroll.bmp"));
    m_backgroundBrush = tileBrush("background.png");
    m_noActivityBrush = tileBrush("defactivity.png");
    for (int i = 0; i < 4; ++i)
        m_activityBrushes[i] = QBrush(QPixmap(kPictures + QStringLiteral("activity%1.png").arg(i)));
    m_activityBackBrush = tileBrush("activitybk.png");
    const QPixmap band(kPictures + QStringLiteral("timecode.png"));
    for (int i = 0; i < 6; ++i)
        m_bandBrushes[i] = QBrush(band.copy((i % 3) * 2, (i / 3) * 2, 2, 2));
    m_positionBrush = tileBrush("b3w3brush.png");
    m_selectionEdgeBrush = tileBrush("b3o3brush.png");
}

// ---- contexts ----

void OrbTimelineView::forgetViewContext()
{
    // The local goes out of scope as soon as the if statement ends, and that deletes the context.
    // One that was attached from outside is merely let go.
    if (m_ownsView)
        std::unique_ptr<ViewContext> gone{m_view};
    m_view = nullptr;
    m_ownsView = false;
}

void OrbTimelineView::forgetDataContext()
{
    if (m_ownsData)
        std::unique_ptr<DataContext> gone{m_data};
    m_data = nullptr;
    m_ownsData = false;
}

void OrbTimelineView::createViewContext()
{
    forgetViewContext();
    m_view = std::make_unique<ViewContext>().release();
    m_ownsView = true;
    viewContextChanged();
    repaintView();
}

void OrbTimelineView::attachViewContext(void* context)
{
    forgetViewContext();
    m_view = static_cast<ViewContext*>(context);
    viewContextChanged();
    repaintView();
}

// Ownership passes to the caller, who gets null if nothing was attached. Clearing the pointer
// before the hook lets a subclass see the view without a context.
void* OrbTimelineView::detachViewContext()
{
    ViewContext* old = m_view;
    m_view = nullptr;
    m_ownsView = false;
    viewContextChanged();
    repaintView();
    return old;
}

void* OrbTimelineView::swapViewContext(void* context)
{
    // Detaching first keeps the old context alive for the caller, since attaching alone would
    // delete one the view owns. The change hook therefore runs twice, first with no context and
    // then with the new one.
    void* old = detachViewContext();
    attachViewContext(context);
    return old;
}

void OrbTimelineView::destroyViewContext()
{
    // Unlike forgetViewContext, this deletes the context regardless of the ownership flag. The
    // local lives until the method returns, so deletion comes after the hook, which already sees a
    // null pointer.
    std::unique_ptr<ViewContext> gone{m_view};
    m_view = nullptr;
    m_ownsView = false;
    viewContextChanged();
    repaintView();
}

void OrbTimelineView::createDataContext()
{
    forgetDataContext();
    m_data = std::make_unique<DataContext>().release();
    m_ownsData = true;
    dataContextChanged();
    repaintView();
}

void OrbTimelineView::attachDataContext(void* context)
{
    forgetDataContext();
    m_data = static_cast<DataContext*>(context);
    dataContextChanged();
    repaintView();
}

void* OrbTimelineView::detachDataContext()
{
    DataContext* old = m_data;
    m_data = nullptr;
    m_ownsData = false;
    dataContextChanged();
    repaintView();
    return old;
}

void* OrbTimelineView::swapDataContext(void* context)
{
    void* old = detachDataContext();
    attachDataContext(context);
    return old;
}

void* OrbTimelineView::getDataContext() const
{
    // Whoever asks for the pointer may keep it and destroy it later; the view no longer does.
    m_ownsData = false;
    return m_data;
}

void OrbTimelineView::destroyDataContext()
{
    std::unique_ptr<DataContext> gone{m_data};
    m_data = nullptr;
    m_ownsData = false;
    dataContextChanged();
    repaintView();
}

// Deletes a context without touching any view, so it must be detached beforehand or the view is
// left with a dangling pointer.
void OrbTimelineView::destroyDataContext(void* context)
{
    std::unique_ptr<DataContext> gone{static_cast<DataContext*>(context)};
}

// ---- timing ----

OrbTimelineView::timerange OrbTimelineView::timeRange() const
{
    return m_view ? timerange{m_view->begin, m_view->end} : timerange{0, 0};
}

double OrbTimelineView::zoom() const
{
    return m_view ? m_view->zoom : 0;
}

double OrbTimelineView::pos() const
{
    return m_view ? m_view->pos : 0;
}

OrbTimelineView::timing_t OrbTimelineView::timing() const
{
    if (!m_view)
        return timing_t{0, 0, 0, 0};
    return timing_t{m_view->begin, m_view->end, m_view->pos, m_view->zoom};
}

OrbTimelineView::timerange OrbTimelineView::selection() const
{
    if (m_view && m_view->selectionBegin != 0 && m_view->selectionEnd != 0)
        return timerange{m_view->selectionBegin, m_view->selectionEnd};
    return timerange{0, 0};
}

// Each value is stored only if it differs and no interaction is in progress. During an interaction
// a new range is put aside in the deferred fields, while a new position or zoom is dropped.
void OrbTimelineView::setTiming(double begin, double end, double pos, double zoom)
{
    if (!m_view) {
        repaintView();
        return;
    }
    bool stored = false;
    if (pos != m_view->pos && !interacting()) {
        m_view->pos = pos;
        stored = true;
    }
    if (begin != m_view->begin || end != m_view->end) {
        if (interacting()) {
            m_deferredBegin = begin;
            m_deferredEnd = end;
        } else {
            m_view->begin = begin;
            m_view->end = end;
            stored = true;
        }
    }
    if (zoom != m_view->zoom && !interacting()) {
        m_view->zoom = zoom;
        stored = true;
    }
    // Validation waits until all the values are in place, so it sees the new set as a whole and
    // not a half-updated one.
    if (stored)
        validateViewContext();
    repaintView();
}

void OrbTimelineView::setTimeRange(double begin, double end)
{
    if (m_view)
        setTiming(begin, end, m_view->pos, m_view->zoom);
}

void OrbTimelineView::setZoom(double zoom)
{
    if (m_view)
        setTiming(m_view->begin, m_view->end, m_view->pos, zoom);
}

void OrbTimelineView::setPos(double pos)
{
    if (m_view)
        setTiming(m_view->begin, m_view->end, pos, m_view->zoom);
}

void OrbTimelineView::updatePosition(double pos)
{
    // Returns if any flag other than ScaleDragged or PreviewDragged is set. ScaleDragged with
    // ScalePressed is 12, which leaves 8 and returns; a bare 4 passes, but setTiming then skips
    // the position because interacting() is true.
    if (m_interaction & ~(ScaleDragged | PreviewDragged))
        return;
    setPos(pos);
}

void OrbTimelineView::updateTimeRange(double begin, double end)
{
    // The same test as in updatePosition, but the range is kept in the deferred fields instead of
    // being discarded.
    if (m_interaction & ~(ScaleDragged | PreviewDragged)) {
        m_deferredBegin = begin;
        m_deferredEnd = end;
        return;
    }
    setTimeRange(begin, end);
}

void OrbTimelineView::validateViewContext()
{
    if (m_view)
        m_view->validate();
}

// The zoom is the length of the visible span in seconds, centred on the position: position 1000
// with zoom 600 shows 700 to 1300. Neither end checks for a view context, so the caller must.
double OrbTimelineView::visibleBegin() const
{
    return m_view->pos - m_view->zoom / 2;
}

double OrbTimelineView::visibleEnd() const
{
    return m_view->pos + m_view->zoom / 2;
}

// ---- time zone, events, data ----

void OrbTimelineView::setTZ(const QString& zone)
{
    // The zone is stored in the data context, so it changes along with the source when contexts
    // are swapped.
    if (m_data && m_data->timeZone != zone)
        m_data->timeZone = zone;
}

QString OrbTimelineView::TZ() const
{
    return m_data ? m_data->timeZone : QString();
}

qint64 OrbTimelineView::applyTZ(const QString& zone, qint64 t)
{
    time_t local = time_t(t);
    // The receiver writes its result into local by reference, so it must have run before emit
    // returns. With nothing connected the time comes back unchanged.
    emit UtcToTimeZone(zone, local);
    return qint64(local);
}

void OrbTimelineView::setEventList(OrbTimelineView::event_list list)
{
    // findEvents searches this list by halving, so it has to stay sorted by time.
    std::sort(list.begin(), list.end(), EventEntryLessThan);
    m_events = std::move(list);
    repaintView();
}

OrbTimelineView::event_list OrbTimelineView::findEvents(double from, double to) const
{
    event_list found;
    auto first = std::lower_bound(m_events.cbegin(), m_events.cend(), from,
                                  [](const event_entry& e, double t) { return e.time < t; });
    if (first == m_events.cend())
        return found;
    // The run always holds its first event, even one at or after the span's end.
    auto last = std::lower_bound(first + 1, m_events.cend(), to,
                                 [](const event_entry& e, double t) { return e.time < t; });
    const qsizetype k = last - first;
    // Thins a crowded span to at most 19 events. 19 events give step 1 and are all returned, 25
    // give step 2 and return 13, and 100 give step 10 and return 10.
    const qsizetype step = k < 11 ? 1 : k / 10;
    for (qsizetype i = 0; i < k; i += step)
        found.append(first[i]);
    return found;
}

void OrbTimelineView::updatePreviewImage(double time, QPixmap picture)
{
    if (!m_data || !m_view)
        return;
    m_data->insertPreview(time, opaque(picture));
    // A preview answers for a single moment, so both ends of the answered span are the same time.
    m_data->previewRequests.answer(time, time);
    m_data->trimPreviews(m_view->begin, m_view->end);
    repaintView();
}

void OrbTimelineView::updateActivity(QList<unsigned char> values, double from, double to)
{
    if (!m_data || !m_view)
        return;
    // Strips are emptied here and on resize, so that none outlives the activity or the size it was
    // made for.
    m_data->strips.clear();
    m_data->replaceActivity(values, from, to);
    m_data->activityRequests.answer(from, to);
    m_data->trimActivity(m_view->begin, m_view->end);
    repaintView();
}

int OrbTimelineView::calcActivity(double from, double to)
{
    if (!m_data)
        return -1;
    const int level = m_data->activityLevel(from, to);
    // A miss asks for one zoom length on each side of the position, not just the span looked up.
    // Position 1000 with zoom 600 requests 400 to 1000 and 1000 to 1600, with one value per two
    // pixels of histogram width. The caller gets the negative level until an answer arrives.
    if (level < 0 && m_view) {
        const int count = m_activityRect.width() / 2;
        scheduleActivityReq(m_view->pos - m_view->zoom, m_view->pos, count);
        scheduleActivityReq(m_view->pos, m_view->pos + m_view->zoom, count);
    }
    return level;
}

// The result points into the data context's cache, so use it at once and don't keep it across an
// update or a context change. A miss returns null and, unlike calcActivity, queues nothing.
const QPixmap* OrbTimelineView::findPreview(double from, double to) const
{
    if (!m_data)
        return nullptr;
    const orbtimeline::PreviewEntry* entry = m_data->previewFor(from, to);
    return entry ? &entry->picture : nullptr;
}

// ---- requests ----

void OrbTimelineView::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 OrbTimelineView::now() const
{
    // An empty clock function falls back to the system time.
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

void OrbTimelineView::startRequestTimer()
{
    // Restarting a running timer would push its timeout back, and steady scheduling could then
    // keep it from ever firing.
    if (!m_requestTimer->isActive())
        m_requestTimer->start(1000);
}

void OrbTimelineView::schedulePreviewReq(double from, double to)
{
    if (m_data)
        m_data->previewRequests.add(from, to, 0, now());
    startRequestTimer();
}

void OrbTimelineView::scheduleActivityReq(double from, double to, int count)
{
    if (m_data)
        m_data->activityRequests.add(from, to, count, now());
    startRequestTimer();
}

void OrbTimelineView::onTimer()
{
    // visibleBegin and visibleEnd below dereference the view context, so both pointers are tested
    // first. The timer stops here and the next scheduled request starts it again.
    if (!m_data || !m_view) {
        m_requestTimer->stop();
        return;
    }
    const qint64 t = now();
    m_data->previewRequests.prune(visibleBegin(), visibleEnd(), t);
    m_data->activityRequests.prune(visibleBegin(), visibleEnd(), t);
    // An answer may arrive, or the owner swap contexts, inside each emission.
    while (m_data) {
        const auto ready = m_data->previewRequests.takeReady(t);
        if (!ready)
            break;
        emit requestPreview(ready->from, ready->to);
    }
    while (m_data) {
        const auto ready = m_data->activityRequests.takeReady(t);
        if (!ready)
            break;
        emit requestActivity(ready->from, ready->to, ready->count);
    }
    // The timer keeps running while either queue holds an entry, including one that was not ready
    // in this round.
    if (!m_data || (m_data->previewRequests.isEmpty() && m_data->activityRequests.isEmpty()))
        m_requestTimer->stop();
}

// ---- widget ----

QSize OrbTimelineView::sizeHint() const
{
    return QSize(70, 25);
}

bool OrbTimelineView::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // The areas are recomputed before the hit test so that they match the current layout. The
        // tip has to be set before the base class handles the event, because that is what shows
        // it; outside the four areas it is empty and nothing appears.
        recalcRects();
        const QPoint at = static_cast<QHelpEvent*>(e)->pos() - viewport()->pos();
        QString tip;
        if (m_activityRect.contains(at))
            tip = tr("Activity gistoram. Drag to change position.");
        else if (m_previewRect.contains(at))
            tip = tr("Preview. Click or drag to change position.");
        else if (m_scrollRect.contains(at))
            tip = tr("Scrollbar. Click or drag to change position.");
        else if (m_scaleRect.contains(at))
            tip = tr("Timeline. Draug to change timeline scale.");
        setToolTip(tip);
    }
    return QAbstractItemView::event(e);
}

void OrbTimelineView::resizeEvent(QResizeEvent* event)
{
    emptyStripCache();
    QAbstractItemView::resizeEvent(event);
}

void OrbTimelineView::emptyStripCache()
{
    if (m_data)
        m_data->strips.clear();
}

void OrbTimelineView::repaintView()
{
    // A scroll area paints on its viewport, so that is what needs updating. Several calls before
    // the next paint merge into one, which makes it cheap to call after each change.
    viewport()->update();
}

// ---- item-view members ----

void OrbTimelineView::setModel(QAbstractItemModel* model)
{
    QAbstractItemView::setModel(model);
    horizontalScrollBar()->setMaximum(model ? model->rowCount() : 0);
}

QModelIndex OrbTimelineView::indexAt(const QPoint& point) const
{
    const int itemWidth = m_itemRect.width();
    if (!model() || itemWidth <= 0)
        return QModelIndex();
    return model()->index((point.x() + horizontalOffset()) / itemWidth, 0);
}

QRect OrbTimelineView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid())
        return QRect();
    // Rows share a cell in groups of m_rowsPerItem: with five per cell, row 12 falls in cell 2 and
    // sits two cell widths along before the offset is taken off.
    return m_itemRect.translated(int(index.row() / m_rowsPerItem) * m_itemRect.width() - horizontalOffset(),
                                 0);
}

int OrbTimelineView::horizontalOffset() const
{
    const int itemWidth = m_itemRect.width();
    // The scroll value counts rows, and the cell it names is centred in the viewport. Value 10
    // with cells 80 wide and a viewport of 400 gives 160 + 40 - 200 = 0. Dividing as double lets
    // values between cells scroll partway.
    return int(horizontalScrollBar()->value() / double(m_rowsPerItem) * itemWidth) + itemWidth / 2 -
           viewport()->width() / 2;
}

void OrbTimelineView::scrollTo(const QModelIndex& index, ScrollHint)
{
    if (model())
        horizontalScrollBar()->setValue(int(index.row() / m_rowsPerItem) * m_itemRect.width());
}

bool OrbTimelineView::isIndexHidden(const QModelIndex& index) const
{
    // Only the first row of each group counts as shown, so row 10 can be visible and row 12
    // cannot. The cast keeps the remainder signed: an invalid index has row -1, which gives -1 and
    // is hidden, whereas unsigned arithmetic would give 0.
    if (index.row() % int(m_rowsPerItem) != 0)
        return true;
    const QRect r = visualRect(index);
    return r.right() < 0 || r.left() > viewport()->width();
}

QModelIndex OrbTimelineView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    return QModelIndex();
}

int OrbTimelineView::verticalOffset() const
{
    return 0;
}

// Item selection is deliberately inert; the selected fragment is a pair of times in the view
// context.
void OrbTimelineView::setSelection(const QRect&, QItemSelectionModel::SelectionFlags) {}

QRegion OrbTimelineView::visualRegionForSelection(const QItemSelection&) const
{
    return QRegion();
}

void OrbTimelineView::calculateMaximum()
{
    if (!model() || model()->rowCount() == 0)
        return;
    const QRect last = visualRect(model()->index(model()->rowCount() - 1, 0));
    horizontalScrollBar()->setMaximum(std::max(1, last.right() - viewport()->width()));
}
