/*
 * prepare() takes the channel's newest PatrolInfo and re-renders the layer images marked as
 * changed; draw() then stacks these layers on the target. Mouse and shortcut events change the
 * selection, set mSelectionDirty and ask for an update, so that the next prepare() redraws the
 * marks and emits the mask. Selection cells count from the top left of mWindow, so when the window
 * moves, the selection and its undo history are converted with it. Angles are in hundredths of a
 * degree and pan wraps at 36000; without a valid geometry nothing is prepared or drawn.
 */
#include "viewer/channels/patrolpainter.h"

#include "viewer/channels/dsppatrolchannel.h"
#include "render/fonts/drawfontmap.h"
#include "render/fonts/fontinfo.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QMenu>
#include <QMouseEvent>
#include <QContextMenuEvent>
#include <QShortcutEvent>
#include <QStringList>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFullCircle = 36000;
constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter;
const QColor kNotReadyCentre = QColor::fromRgba(0xFF304030);

// The menu shared by all patrol painters: Hide, Undo, Redo, Clear.
QMenu* gMenu = nullptr;
// Same order as the handler arrays in event() and disconnectMenu(), which pair action and handler
// by index. The entries stay null until menu() has built the menu.
QAction* gActions[4] = {};

// Down to a multiple of kCell, for negative values too, where plain division would round towards
// zero: 3000 gives 2250, and -1 gives -1125.
int floorTo(int v)
{
    const int k = v >= 0 ? v / PatrolPainter::kCell : -((-v + PatrolPainter::kCell - 1) / PatrolPainter::kCell);
    return k * PatrolPainter::kCell;
}

// Up to the next k × 1125 + 1124; a multiple of 1125 stays as it is.
int ceilToCellEnd(int v)
{
    // 3000 becomes 3374, the last value of the cell that starts at 2250. -1 stays -1, so an empty
    // range 0 .. -1 stays empty.
    const int floor = floorTo(v);
    return floor == v ? v : floor + PatrolPainter::kCell - 1;
}

// Length of an inclusive angle range that may run through 36000: 35000 .. 999 gives -34000 and
// then 2000. The empty range 0 .. -1 gives 0 and is not taken for a full circle.
int spanOf(int from, int to)
{
    int span = to - from + 1;
    if (span < 0)
        span += kFullCircle;
    return span;
}

// Packs one step into Base64, so that the binary stream survives as the plain text of an undo
// command. decodeStep() must read the fields in the same order.
QByteArray encodeStep(bool added, const QRegion& cells)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << added << cells;
    return bytes.toBase64();
}

bool decodeStep(const QString& text, bool& added, QRegion& cells)
{
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QDataStream in(bytes);
    in >> added >> cells;
    // False when the text does not hold a complete step; undo() and redo() then leave the
    // selection as it is.
    return in.status() == QDataStream::Ok;
}

// A marking step: it does nothing itself, its text holds what changed.
class MarkStep : public QUndoCommand
{
public:
    // With no undo() or redo() of its own, the command leaves the work to the painter, which reads
    // the text back. The stack supplies the order, the current position and the limit.
    MarkStep(bool added, const QRegion& cells) { setText(QString::fromLatin1(encodeStep(added, cells))); }
};

} // namespace

PatrolPainter::PatrolPainter() : mFont(std::make_unique<cDrawFontMap>()), mUndoStack(new QUndoStack(this))
{
    // The limit has to be set while the stack is empty, since QUndoStack refuses to change it
    // later. With ten steps stored, the next push drops the oldest.
    mUndoStack->setUndoLimit(kUndoLimit);
    mUndoStack->clear();
    menu();
}

// Defined here because the header only declares cDrawFontMap, and unique_ptr needs the complete
// type to delete it.
PatrolPainter::~PatrolPainter() = default;

// Builds the shared menu on the first call that finds a widget application and returns the same
// one afterwards. The texts are translated at that moment. Callers must expect null.
QMenu* PatrolPainter::menu()
{
    // Menus need the widget application; without one there is no menu and no shortcut.
    if (!gMenu && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        gMenu = new QMenu;
        const struct
        {
            const char* text;
            QKeySequence keys;
        } actions[] = {
            {QT_TR_NOOP("Hide"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)},
            {QT_TR_NOOP("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z)},
            {QT_TR_NOOP("Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y)},
            {QT_TR_NOOP("Clear"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        };
        for (int i = 0; i < 4; ++i) {
            gActions[i] = gMenu->addAction(tr(actions[i].text));
            gActions[i]->setShortcut(actions[i].keys);
        }
        // The menu has no parent, so it goes with the application object. Resetting the pointers
        // lets menu() build it anew for a later application.
        QObject::connect(qApp, &QObject::destroyed, [] {
            delete gMenu;
            gMenu = nullptr;
            std::fill(std::begin(gActions), std::end(gActions), nullptr);
        });
    }
    return gMenu;
}

// ---- geometry

QRect PatrolPainter::windowFor(QRect r)
{
    // Unrolls a range through 36000 so that right is greater than left: 35000 .. 1000 becomes
    // 35000 .. 37000, and the window 34875 .. 37124, two cells wide. The tests for 0 and -1 keep a
    // null rectangle from turning into a full circle.
    if (r.right() < r.left() && r.left() != 0 && r.right() != -1)
        r.setRight(r.right() + kFullCircle);
    QRect w;
    if (!r.normalized().isValid()) {
        w.setLeft(0);
        w.setRight(-1);
    } else {
        w.setLeft(floorTo(r.left()));
        w.setRight(ceilToCellEnd(r.right()));
    }
    w.setTop(floorTo(r.top()));
    w.setBottom(ceilToCellEnd(r.bottom()));
    return w;
}

// At least one cell each way, even for an empty window, so callers can divide by the result.
QSize PatrolPainter::cellsOf(const QRect& w)
{
    return QSize(std::max(spanOf(w.left(), w.right()) / kCell, 1), std::max(spanOf(w.top(), w.bottom()) / kCell, 1));
}

// Looks at the plain difference without wrapping, as windowFor() has already unrolled the range.
// It is false for the empty window that setChannel() sets, which makes draw() show the "not ready"
// picture.
bool PatrolPainter::windowHasWidth() const
{
    return mWindow.right() - mWindow.left() + 1 > 0;
}

void PatrolPainter::layout()
{
    const QRect g = geometry();
    // A multiple of 32 pixels wide and a quarter as high, so a full 32 × 8 window gets square
    // cells of whole pixels. A geometry 1000 wide leaves 986, giving an area of 960 × 240 and
    // cells of 30 pixels.
    const int width = std::max((g.width() - 14) / kColumns * kColumns, 0);
    mArea = QRect(0, 0, width, width / 4);
    mArea.moveCenter(g.center());
    mArea.moveBottom(g.bottom() - 7);
    mToggleBox = QRect(QPoint(mArea.left() + 5, mArea.bottom() - 25), QPoint(mArea.left() + 24, mArea.bottom() - 6));
}

void PatrolPainter::setGeometry(const QRect& g)
{
    Painter::setGeometry(g);
    if (!g.isValid())
        return;
    // The area must be known before the next lines, since the font height and the size of the "not
    // ready" picture come from it.
    layout();
    mFont->Create(cFontInfo(QStringLiteral("Tahoma"), mArea.height() / 7, -1, 2, Qt::white, Qt::black, true));
    mNotReady.resize(mArea.size());
    if (!mArea.isEmpty() && mNotReady.beginUpdate()) {
        mNotReady.fillRect(mNotReady.rect(), Qt::black);
        mNotReady.drawGradient(mNotReady.rect(), Qt::black, kNotReadyCentre);
        mNotReady.drawText(mNotReady.rect(), kCentred, tr("Panorama is not ready yet"), *mFont);
        mNotReady.endUpdate();
    }
    // The layers were made for the old area, so prepare() has to render them again at the new
    // size.
    mPanoramaDirty = true;
    mSelectionDirty = true;
}

void PatrolPainter::setWindow(const QRect& window)
{
    mWindow = window;
}

QRect PatrolPainter::panoramaPlace() const
{
    QRect place(QPoint(0, 0), mPanorama.size());
    if (mPanorama.size().isEmpty())
        return QRect();
    place.moveCenter(mArea.center());
    return place;
}

// Repeats the fit of renderPanorama(), centred in the area, and divides by the cell size. With a
// 36000 × 9000 window shown at 960 × 240, a cell is 30 pixels, so a point 95 right and 40 down of
// the corner lies in column 3, row 1.
QPoint PatrolPainter::cellAt(const QPoint& p) const
{
    const QSize cells = cellsOf(mWindow);
    if (!windowHasWidth() || mPanorama.size().isEmpty())
        return QPoint(-1, -1);
    const QSize fitted = QSize(spanOf(mWindow.left(), mWindow.right()), spanOf(mWindow.top(), mWindow.bottom()))
                             .scaled(mPanorama.size(), Qt::KeepAspectRatio);
    QRect rect(QPoint(0, 0), fitted);
    rect.moveCenter(mArea.center());
    if (!rect.contains(p) || fitted.height() <= 0)
        return QPoint(-1, -1);
    const double cell = double(fitted.height()) / cells.height();
    // The cell height serves for both directions because cells are square. Clamping keeps a point
    // on the last pixels inside the grid when rounding has made the picture slightly too large for
    // its cells.
    const int column = std::clamp(int((p.x() - rect.left()) / cell), 0, cells.width() - 1);
    const int row = std::clamp(int((p.y() - rect.top()) / cell), 0, cells.height() - 1);
    return QPoint(column, row);
}

// ---- channel and preparation

void PatrolPainter::setChannel(DspChannel* channel)
{
    mVisible = true;
    mPanoramaDirty = true;
    mSelectionDirty = true;
    mDragging = false;
    mInfo = PatrolInfo();
    // Cleared before convertSelection() runs, so no step of the former channel is carried over.
    mUndoStack->clear();
    mSelection = QRegion();
    mDragCells = QRect();
    mAdding = true;
    const QRect old = mWindow;
    setWindow(windowFor(QRect()));
    convertSelection(old);
    Painter::setChannel(channel);
    setGeometry(geometry());
}

void PatrolPainter::prepare()
{
    // Channels of other kinds have no patrol data, so nothing is prepared for them.
    auto* patrol = qobject_cast<DspPatrolChannel*>(channel());
    if (!geometry().isValid() || !patrol)
        return;
    const PatrolInfo next = patrol->data().value<PatrolInfo>();
    layout();
    bool trackChanged = !(next.track == mInfo.track);
    const QRect oldWindow = mWindow;
    bool windowChanged = false;
    // cacheKey() identifies the image contents without comparing pixels: copies that share their
    // data have the same key.
    const bool samePicture =
        next.panorama.isNull() == mInfo.panorama.isNull() && next.panorama.cacheKey() == mInfo.panorama.cacheKey();
    if (!samePicture || next.rectInDegrees != mInfo.rectInDegrees) {
        if (next.rectInDegrees != mInfo.rectInDegrees) {
            const QRect window = windowFor(next.rectInDegrees);
            if (window != mWindow) {
                setWindow(window);
                // The dragged cells belong to the old window and would point at other angles in
                // the new one, so the drag is dropped.
                mDragCells = QRect();
                mDragging = false;
                mSelectionDirty = true;
                windowChanged = true;
            }
        }
        mPanoramaDirty = true;
        // The track is placed at the panorama's position and scale, so it has to follow each
        // change of picture or rectangle.
        trackChanged = true;
    }
    // Taken over before rendering, as renderPanorama() and renderTrack() read mInfo. The panorama
    // comes first because the selection, the grid and the track all take their size or scale from
    // it.
    mInfo = next;
    if (mPanoramaDirty)
        renderPanorama();
    // Must come before renderSelection() and publishMask(), which read the selection as cells of
    // the new window.
    if (windowChanged)
        convertSelection(oldWindow);
    if (mSelectionDirty) {
        renderSelection();
        renderGrid();
        // The mask goes out whenever the marks are redrawn, so also during a drag, when the
        // selection itself has not changed yet.
        publishMask();
    }
    if (trackChanged)
        renderTrack();
    mPanoramaDirty = false;
    mSelectionDirty = false;
}

void PatrolPainter::renderPanorama()
{
    if (mInfo.panorama.isNull())
        return;
    const int ww = spanOf(mWindow.left(), mWindow.right());
    const int wh = spanOf(mWindow.top(), mWindow.bottom());
    if (ww <= 0 || wh <= 0 || mArea.isEmpty()) {
        mPanorama.resize(0, 0);
        return;
    }
    // The largest size with the window's proportions that fits the area: a 36000 × 2250 window in
    // 960 × 240 becomes 960 × 60.
    const QSize size = QSize(ww, wh).scaled(mArea.size(), Qt::KeepAspectRatio);
    mPanorama.resize(size);
    if (size.isEmpty() || !mPanorama.beginUpdate())
        return;
    // Pixels per hundredth of a degree. At 960 pixels for 36000 it is about 0.0267, so a picture
    // starting 1000 into the window is drawn from pixel 27.
    const double s = double(size.width()) / ww;
    const QRect& c = mInfo.rectInDegrees;
    mPanorama.fillRect(mPanorama.rect(), Qt::black);
    // The window was widened to whole cells, so the picture may cover less than the window; what
    // remains stays black.
    const QRect place(qRound((c.left() - mWindow.left()) * s), qRound((c.top() - mWindow.top()) * s),
                      qRound(spanOf(c.left(), c.right()) * s), qRound(spanOf(c.top(), c.bottom()) * s));
    mPanorama.drawImage(place, mInfo.panorama, mInfo.panorama.rect());
    const QColor edge = Qt::darkGray;
    // A picture that does not fill the area gets a thin line on its two free sides, to tell its
    // edge from the black around it.
    if (size.width() < mArea.width()) {
        mPanorama.fillRect(QRect(0, 0, 1, size.height()), edge);
        mPanorama.fillRect(QRect(size.width() - 1, 0, 1, size.height()), edge);
    } else if (size.height() < mArea.height()) {
        mPanorama.fillRect(QRect(0, 0, size.width(), 1), edge);
        mPanorama.fillRect(QRect(0, size.height() - 1, size.width(), 1), edge);
    }
    mPanorama.endUpdate();
}

void PatrolPainter::renderSelection()
{
    const QSize size = mPanorama.size();
    mSelectionImage.resize(size);
    if (size.isEmpty() || !mSelectionImage.beginUpdate())
        return;
    mSelectionImage.fillRect(mSelectionImage.rect(), Qt::transparent);
    const QSize cells = cellsOf(mWindow);
    const double cw = double(size.width()) / cells.width();
    const double ch = double(size.height()) / cells.height();
    // Each cell ends one pixel before the next one starts, both cut from the same products, so
    // fractional cell sizes leave neither gaps nor overlaps: with 33.3 pixels the columns start at
    // 0, 33 and 66.
    auto paint = [&](const QRegion& region, const QColor& colour) {
        for (const QRect& r : region)
            for (int row = r.top(); row <= r.bottom(); ++row)
                for (int column = r.left(); column <= r.right(); ++column)
                    mSelectionImage.fillRect(QRect(QPoint(int(column * cw), int(row * ch)),
                                                   QPoint(int((column + 1) * cw) - 1, int((row + 1) * ch) - 1)),
                                             colour);
    };
    // Dragged cells are left out of the blue marks. When adding they appear in green, when
    // removing they appear unmarked, so the operator sees the result before letting go.
    paint(mSelection - QRegion(mDragCells), QColor(0, 0, 255, 65));
    if (mAdding && mDragCells.isValid())
        paint(QRegion(mDragCells), QColor(0, 255, 0, 65));
    mSelectionImage.endUpdate();
}

void PatrolPainter::renderGrid()
{
    const QSize size = mPanorama.size();
    mGrid.resize(size);
    if (size.isEmpty() || !mGrid.beginUpdate())
        return;
    mGrid.fillRect(mGrid.rect(), Qt::transparent);
    const QSize cells = cellsOf(mWindow);
    const double cw = double(size.width()) / cells.width();
    const double ch = double(size.height()) / cells.height();
    // Starts at 1 because the lines separate cells; the outer border needs none.
    for (int c = 1; c < cells.width(); ++c)
        mGrid.fillRect(QRect(int(c * cw), 0, 1, size.height()), Qt::white);
    for (int r = 1; r < cells.height(); ++r)
        mGrid.fillRect(QRect(0, int(r * ch), size.width(), 1), Qt::white);
    mGrid.endUpdate();
}

void PatrolPainter::renderTrack()
{
    // Reset first, so that an early return leaves no place from an earlier track.
    mTrackAreaPlace = QRect();
    mTrackMarkerPlace = QRect();
    const PatrolChannelTrack& track = mInfo.track;
    const QRect panorama = panoramaPlace();
    if (track.status < 0 || panorama.isEmpty())
        return;
    QColor fill(127, 255, 127);
    bool filled = true;
    // The status without its three lowest bits picks the colour: 8 to 15 is green, 16 to 23
    // yellow, 24 to 31 red. Other values from 0 up get a bare red outline.
    switch (track.status >> 3) {
    case 1:
        break;
    case 2:
        fill = QColor(255, 255, 127);
        break;
    case 3:
        fill = QColor(255, 127, 127);
        break;
    default:
        filled = false;
        fill = QColor(255, 0, 0);
        break;
    }
    // Placed in the angle window the panorama image shows, at the panorama's own scale, so the
    // track lies over what the camera sees there.
    const int windowWidth = spanOf(mWindow.left(), mWindow.right());
    if (windowWidth <= 0)
        return;
    const double s = double(mPanorama.size().width()) / windowWidth;
    auto placeOf = [&](const QRect& r, QSize least) {
        // Pan centre relative to the window, wrapped when the window runs through 36000: for a
        // window from 34875 and a track centred at 600, -34275 becomes 1725.
        int centrePan = (r.left() + r.right()) / 2 - mWindow.left();
        if (centrePan < 0)
            centrePan += kFullCircle;
        const int centreTilt = (r.top() + r.bottom()) / 2 - mWindow.top();
        QSize size(qRound(spanOf(r.left(), r.right()) * s), qRound((r.bottom() - r.top() + 1) * s));
        // The marker keeps at least 12 × 9 pixels, however small its angles are, while the area
        // may shrink to nothing.
        size = size.expandedTo(least);
        QRect place(QPoint(0, 0), size);
        place.moveCenter(QPoint(qRound(centrePan * s), qRound(centreTilt * s)) + panorama.topLeft());
        return place;
    };
    auto render = [&](cDrawImg& image, const QRect& place, bool area) {
        image.resize(place.size());
        if (place.isEmpty() || !image.beginUpdate())
            return;
        if (area) {
            QColor translucent = fill;
            translucent.setAlpha(filled ? 64 : 0);
            image.fillRect(image.rect(), translucent);
        } else {
            image.fillRect(image.rect(), Qt::transparent);
            QColor outline = fill;
            outline.setAlpha(filled ? 196 : 255);
            image.drawRect(image.rect(), outline);
        }
        image.endUpdate();
    };
    mTrackAreaPlace = placeOf(track.area, QSize(0, 0));
    mTrackMarkerPlace = placeOf(track.marker, QSize(12, 9));
    // Without a fill colour the area shows only its red outline.
    render(mTrackArea, mTrackAreaPlace, filled);
    render(mTrackMarker, mTrackMarkerPlace, false);
}

// Layers go from back to front: panorama, grid while dragging, marks, track. The toggle box comes
// last and is drawn for a hidden panorama too, since it is the way to bring it back.
void PatrolPainter::draw(cDrawImg* target)
{
    if (!target || !geometry().isValid() || !channel())
        return;
    const QColor white = Qt::white;
    if (mVisible) {
        target->fillRect(mArea, Qt::black);
        if (windowHasWidth() && !mPanorama.size().isEmpty()) {
            const QRect place = panoramaPlace();
            target->drawImage(place, mPanorama);
            if (mDragging)
                target->drawImage(place, mGrid);
            target->drawImage(place, mSelectionImage);
            if (mInfo.track.status >= 0) {
                for (auto [image, at] : {std::pair<cDrawImg*, QRect>(&mTrackArea, mTrackAreaPlace),
                                         std::pair<cDrawImg*, QRect>(&mTrackMarker, mTrackMarkerPlace)}) {
                    // Cuts the track to the panorama. The source rectangle is the same part in the
                    // image's own coordinates, so the visible piece is neither moved nor scaled.
                    const QRect shown = at & place;
                    if (shown.isEmpty() || image->size().isEmpty())
                        continue;
                    target->drawImage(shown, *image, shown.translated(-at.topLeft()));
                }
            }
        } else if (!mArea.isEmpty()) {
            target->drawImage(mArea, mNotReady);
        }
        target->drawRect(mArea.adjusted(-1, -1, 1, 1), white);
        target->drawRect(mArea.adjusted(-2, -2, 2, 2), white);
    }
    const QRect box = mToggleBox;
    target->fillRect(box, Qt::black);
    target->drawRect(box, white);
    target->drawRect(box.adjusted(1, 1, -1, -1), white);
    target->fillRect(QRect(box.left() + 4, box.center().y(), box.width() - 8, 1), white);
    // The second bar turns the minus into a plus while the panorama is hidden.
    if (!mVisible)
        target->fillRect(QRect(box.center().x(), box.top() + 4, 1, box.height() - 8), white);
}

// ---- marking

bool PatrolPainter::event(QEvent* e)
{
    if (!channel())
        return Painter::event(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton)
            return false;
        const QPoint p = m->position().toPoint();
        if (mToggleBox.contains(p)) {
            mVisible = !mVisible;
        } else {
            // A hidden panorama takes no clicks: they belong to what is drawn there instead.
            const QPoint cell = mVisible ? cellAt(p) : QPoint(-1, -1);
            if (cell == QPoint(-1, -1))
                return false;
            mDragging = true;
            mPressPos = p;
            mDragCells = QRect(cell, QSize(1, 1));
            // The first cell decides for the whole drag: starting on an unmarked cell adds,
            // starting on a marked one removes.
            mAdding = !mSelection.contains(cell);
            mSelectionDirty = true;
        }
        emit strongUpdateWanted();
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (!(m->buttons() & Qt::LeftButton) || !mDragging)
            return false;
        const QPoint cell = cellAt(m->position().toPoint());
        // Worked out again from the pixel position, so both corners come from the same geometry.
        // While the pointer is outside the panorama, the last valid rectangle stays.
        const QPoint pressed = cellAt(mPressPos);
        if (cell == QPoint(-1, -1) || pressed == QPoint(-1, -1))
            return true;
        const QRect span(QPoint(std::min(pressed.x(), cell.x()), std::min(pressed.y(), cell.y())),
                         QPoint(std::max(pressed.x(), cell.x()), std::max(pressed.y(), cell.y())));
        if (span != mDragCells) {
            mDragCells = span;
            mSelectionDirty = true;
            emit strongUpdateWanted();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton || !mDragging)
            return false;
        const QRegion old = mSelection;
        if (mAdding)
            mSelection += mDragCells;
        else
            mSelection -= mDragCells;
        // Records just the cells that really changed. If column 2 was marked and the drag adds 2
        // to 5, the step holds 3 to 5, so undoing it leaves column 2 marked.
        pushStep(mAdding, mAdding ? mSelection - old : old - mSelection);
        mDragCells = QRect();
        mDragging = false;
        mSelectionDirty = true;
        emit strongUpdateWanted();
        emit selectionChanged();
        return true;
    }
    case QEvent::ContextMenu: {
        auto* m = static_cast<QContextMenuEvent*>(e);
        const QPoint p = m->pos();
        if (!mVisible || !mArea.contains(p))
            return false;
        if (cellAt(p) != QPoint(-1, -1) && mArea.width() > 0 && mArea.height() > 0) {
            const qint64 ww = spanOf(mWindow.left(), mWindow.right());
            const qint64 wh = spanOf(mWindow.top(), mWindow.bottom());
            // Multiplies before dividing to keep precision: 240 pixels into a 960 pixel area over
            // a 36000 window from 0 give pan 9000. The remainder brings pans past 36000 back, as
            // 36875 to 875.
            const qint64 pan = ((p.x() - mArea.left()) * ww / mArea.width() + mWindow.left()) % kFullCircle;
            const qint64 tilt = wh * (p.y() - mArea.top()) / mArea.height() + mWindow.top();
            emit engineControl(QVariant(QStringList{QStringLiteral("PTZ"), QString::number(pan),
                                                    QString::number(tilt), QStringLiteral("-1")}));
        }
        return true;
    }
    case QEvent::Shortcut: {
        const QKeySequence keys = static_cast<QShortcutEvent*>(e)->key();
        // Makes sure the actions exist before their shortcuts are compared; without a widget
        // application they stay null and the loop passes them over.
        menu();
        void (PatrolPainter::*handlers[])() = {&PatrolPainter::showHide, &PatrolPainter::undo, &PatrolPainter::redo,
                                             &PatrolPainter::clear};
        for (int i = 0; i < 4; ++i)
            if (gActions[i] && gActions[i]->shortcut() == keys) {
                (this->*handlers[i])();
                return true;
            }
        return false;
    }
    default:
        return Painter::event(e);
    }
}

void PatrolPainter::pushStep(bool added, const QRegion& cells)
{
    mUndoStack->push(new MarkStep(added, cells));
}

void PatrolPainter::showHide()
{
    disconnectMenu();
    mVisible = !mVisible;
    emit strongUpdateWanted();
}

void PatrolPainter::undo()
{
    disconnectMenu();
    if (!mUndoStack->canUndo())
        return;
    // Moves the index back first, so command(index) is then the step just undone: with three
    // steps, the index goes from 3 to 2, the third step.
    mUndoStack->undo();
    bool added = false;
    QRegion cells;
    if (decodeStep(mUndoStack->command(mUndoStack->index())->text(), added, cells))
        mSelection = added ? mSelection - cells : mSelection + cells;
    mSelectionDirty = true;
    emit strongUpdateWanted();
    emit selectionChanged();
}

void PatrolPainter::redo()
{
    disconnectMenu();
    if (!mUndoStack->canRedo())
        return;
    bool added = false;
    QRegion cells;
    // Read before redo() moves the index on, as command(index) is the next step to redo.
    if (decodeStep(mUndoStack->command(mUndoStack->index())->text(), added, cells))
        mSelection = added ? mSelection + cells : mSelection - cells;
    mUndoStack->redo();
    mSelectionDirty = true;
    emit strongUpdateWanted();
    emit selectionChanged();
}

void PatrolPainter::clear()
{
    disconnectMenu();
    // An empty selection adds no step, so repeated clearing does not push older steps out of the
    // limited history.
    if (!mSelection.isEmpty()) {
        pushStep(false, mSelection);
        emit selectionChanged();
    }
    mSelection = QRegion();
    mSelectionDirty = true;
    emit strongUpdateWanted();
}

// Detaches this painter from the shared menu. If an item is active when the menu hides, the
// connections stay for its triggered signal and the active action is reset; the handler's own call
// then finds none active and disconnects.
void PatrolPainter::disconnectMenu()
{
    QMenu* shared = menu();
    if (!shared)
        return;
    if (!shared->activeAction()) {
        void (PatrolPainter::*handlers[])() = {&PatrolPainter::showHide, &PatrolPainter::undo, &PatrolPainter::redo,
                                             &PatrolPainter::clear};
        for (int i = 0; i < 4; ++i)
            disconnect(gActions[i], &QAction::triggered, this, handlers[i]);
        disconnect(shared, &QMenu::aboutToHide, this, &PatrolPainter::disconnectMenu);
    }
    shared->setActiveAction(nullptr);
}

// ---- the mask

QByteArray PatrolPainter::maskOf(const QRegion& selection, const QRect& window)
{
    QByteArray mask(kMaskBytes, '\0');
    const int firstColumn = window.left() / kCell;
    const int firstRow = window.top() / kCell;
    for (const QRect& r : selection)
        for (int row = r.top(); row <= r.bottom(); ++row)
            for (int column = r.left(); column <= r.right(); ++column) {
                const int worldColumn = (((firstColumn + column) % kColumns) + kColumns) % kColumns;
                const int worldRow = firstRow + row;
                if (worldRow < 0 || worldRow >= kRows)
                    continue;
                mask[4 * worldRow + worldColumn / 8] = char(mask[4 * worldRow + worldColumn / 8] | (1 << (worldColumn % 8)));
            }
    return mask;
}

void PatrolPainter::publishMask()
{
    emit maskChanged(maskOf(mSelection, mWindow));
}

// Takes the bits as cells counted from pan 0 and tilt 0 and joins them to the present selection
// without an undo step.
void PatrolPainter::setMask(const QByteArray& mask)
{
    if (mask.size() < kMaskBytes)
        return;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            if (mask[4 * row + column / 8] & (1 << (column % 8)))
                mSelection += QRect(column, row, 1, 1);
    mSelectionDirty = true;
}

// Goes through absolute angles: column 1 of a window from 0 is pan 1125; seen from 34875 that is
// -30 columns, and adding 32 gives column 2. Rows do not wrap, and the size in cells is kept.
QRegion PatrolPainter::convert(const QRegion& cells, const QRect& from, const QRect& to)
{
    QRegion converted;
    for (const QRect& r : cells) {
        int left = from.left() + r.left() * kCell;
        if (left < 0)
            left += kFullCircle;
        const int top = from.top() + r.top() * kCell;
        int column = qRound(double(left - to.left()) / kCell);
        if (column < 0)
            column += kColumns;
        converted += QRect(column, qRound(double(top - to.top()) / kCell), qRound(double(r.width() * kCell) / kCell),
                           qRound(double(r.height() * kCell) / kCell));
    }
    return converted;
}

// Needs the new window in mWindow already and the old one as its argument.
void PatrolPainter::convertSelection(const QRect& from)
{
    mSelection = convert(mSelection, from, mWindow);
    // The history follows: every step keeps its kind and order, its cells moved likewise.
    const int count = mUndoStack->count();
    if (count == 0)
        return;
    const int index = mUndoStack->index();
    QList<std::pair<bool, QRegion>> steps;
    for (int i = 0; i < count; ++i) {
        bool added = false;
        QRegion region;
        decodeStep(mUndoStack->command(i)->text(), added, region);
        steps.append({added, convert(region, from, mWindow)});
    }
    // A command's place in the stack cannot be changed, so the stack is refilled. The limit holds,
    // as no more steps go in than came out.
    mUndoStack->clear();
    for (const auto& [added, region] : steps)
        pushStep(added, region);
    // Pushing leaves the index at the end, so this restores how far the operator had undone. The
    // steps passed on the way do nothing themselves, so the selection is untouched.
    mUndoStack->setIndex(index);
}
