/*
 * Turns camera images into one panorama, one queued item at a time. addData queues an item and
 * parseData copies the first into mCurrent; if its points or image size differ from the camera's,
 * the camera's thread is started and its finished signal brings parseData back to the same item.
 * With a ready map, project spreads the pixels over pan and tilt, and drawPanoramaCache places the
 * projections of the ready cameras by their angles, removes the item and emits the image. mIdle is
 * false while an item is in work, and the next one starts through a queued continueDraw.
 */
#include "viewer/channels/panoramamaker.h"

#include "viewer/patrolgeometry/panoramacamera.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kFullCircle = 36000;
constexpr int kWrapShift = 35999;

// Points differ when their number, place, pan or tilt do; a list of another length differs too.
bool pointsChanged(const QVector<sCalibrationPoint>& now, const QVector<sCalibrationPoint>& stored)
{
    if (now.size() != stored.size())
        return true;
    for (qsizetype i = 0; i < now.size(); ++i) {
        const sCalibrationPoint& a = now[i];
        const sCalibrationPoint& b = stored[i];
        // Compared by position in the list, so the same points in another order count as changed
        // and cause a new map.
        if (a.number != b.number || a.x != b.x || a.y != b.y || a.pan != b.pan || a.tilt != b.tilt)
            return true;
    }
    return false;
}

int centrePan(const QRect& r)
{
    return (r.left() + r.right()) / 2;
}

// Keeps the list ordered by left edge; equal edges keep their arrival order.
void putInterval(QList<QRect>& list, const QRect& r)
{
    if (list.isEmpty() || r.left() >= list.last().left()) {
        list.append(r);
        return;
    }
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].left() > r.left()) {
            list.insert(i, r);
            return;
        }
    list.append(r);
}

// Merges a pan range into the list, joining it with every range it meets, also across 36000.
void mergeInterval(QList<QRect>& list, QRect r)
{
    if (list.isEmpty()) {
        list.append(r);
        return;
    }
    const QList<QRect> old = list;
    list.clear();
    for (const QRect& m : old) {
        // Stretching r over the tilt of m leaves pan alone to decide whether the two intersect.
        r.setTop(std::min(r.top(), m.top()));
        r.setBottom(std::max(r.bottom(), m.bottom()));
        if (r.intersects(m)) {
            r = r.united(m);
            continue;
        }
        // Moves m towards r to test for a meeting across the seam. With r 0..2000 and m
        // 35000..36000, m becomes -999..1, the union is -999..2000, and moving it up gives
        // 35000..37999. The opposite order ends in the same range, so a right edge may lie beyond
        // 36000.
        const QRect shifted = m.translated(centrePan(r) < centrePan(m) ? -kWrapShift : kWrapShift, 0);
        if (r.intersects(shifted)) {
            r = r.united(shifted);
            if (r.left() <= 1)
                r.translate(kWrapShift, 0);
        } else {
            putInterval(list, m);
        }
    }
    putInterval(list, r);
}

int clampTo(int v, int size)
{
    return std::clamp(v, 0, std::max(size - 1, 0));
}

} // namespace

PanoramaMaker::PanoramaMaker() = default;

PanoramaMaker::~PanoramaMaker()
{
    mQueue.clear();
    qDeleteAll(mCameras);
    mCameras.clear();
}

void PanoramaMaker::addData(PatrolChannelPanorama pano_data)
{
    if (mQueue.isEmpty() && !mIdle)
        mIdle = true;
    mQueue.append(std::move(pano_data));
    if (mIdle && !mQueue.isEmpty())
        parseData(&mQueue.first());
}

void PanoramaMaker::continueDraw()
{
    // Checked again because addData may have started the item between the posting of this call and
    // its arrival.
    if (mIdle && !mQueue.isEmpty())
        parseData(&mQueue.first());
}

void PanoramaMaker::parseData()
{
    // A map computation that ends after its item was dropped finds nothing to work on.
    if (mQueue.isEmpty())
        return;
    parseData(nullptr);
}

void PanoramaMaker::parseData(PatrolChannelPanorama* pano_data)
{
    mIdle = false;
    // A copy is kept because the finished signal brings no item with it: the call with null goes
    // on with mCurrent.
    if (pano_data)
        mCurrent = *pano_data;
    mCurrentCamera = mCurrent.camera;
    sPanoramaCamera* camera = mCameras.value(mCurrentCamera);
    if (!camera) {
        if (mCameras.size() >= kMaxCameras) {
            finishItem();
            return;
        }
        camera = new sPanoramaCamera;
        // finished is emitted from the camera's own thread, so the call is queued and parseData
        // runs in the maker's thread.
        connect(&camera->thread, &QThread::finished, this, qOverload<>(&PanoramaMaker::parseData));
        mCameras.insert(mCurrentCamera, camera);
    }
    const bool changed = pointsChanged(mCurrent.points, camera->points);
    camera->hasImage = !mCurrent.image.isNull();
    if (!camera->hasImage) {
        // Nothing to show for this item: it is dropped so that the next one is worked on.
        finishItem();
        return;
    }
    const QSize size = mCurrent.image.size();
    if (changed || size != QSize(camera->width, camera->height)) {
        camera->ready = false;
        // Points and size are written here only while the thread is not running. If it is, its
        // finished signal leads back here, the difference shows again and the thread is then
        // started with the new values.
        if (!camera->thread.isRunning()) {
            camera->points = mCurrent.points;
            camera->width = size.width();
            camera->height = size.height();
            ++mMapsStarted;
            camera->thread.start(QThread::InheritPriority);
        }
        return;
    }
    if (camera->ready) {
        project(mCurrent.image, *camera);
        drawPanoramaCache();
    }
}

void PanoramaMaker::project(const QImage& source, sPanoramaCamera& camera)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const QRect& a = camera.angles;
    const QRect& aw = camera.anglesWrapped;
    const int sp = std::max(a.right() - a.left() + 1, 1);
    const int st = std::max(a.bottom() - a.top() + 1, 1);
    const int spw = std::max(aw.right() - aw.left() + 1, 1);
    const int stw = std::max(aw.bottom() - aw.top() + 1, 1);
    // The projection gets half the image width or half the pan span, whichever is less, and at
    // least one pixel: a 1920 wide image over a span of 6000 gives 960 columns.
    const int pw = std::max(std::min(w, sp) / 2, 1);
    const int ph = std::max(std::min(h, st) / 2, 1);
    const int pww = std::max(std::min(w, spw) / 2, 1);
    const int phw = std::max(std::min(h, stw) / 2, 1);
    QImage p(pw, ph, QImage::Format_ARGB32);
    p.fill(0);
    QImage q = camera.wrapped ? QImage(pww, phw, QImage::Format_ARGB32) : QImage(1, 1, QImage::Format_ARGB32);
    if (camera.wrapped)
        q.fill(0);
    if (camera.mapCovers(w, h) && !p.isNull() && !q.isNull()) {
        for (int r = 0; r < h; ++r) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(r));
            const std::uint32_t* entries = camera.map + std::size_t(r) * std::size_t(w);
            for (int c = 0; c < w; ++c) {
                // An entry holds pan in its low 16 bits and tilt in its high 16. Pan from 36000 up
                // marks the wrapped part: 36500 means pan 500 there.
                const std::uint32_t v = entries[c];
                const qint64 pan = qint64(v & 0xFFFFu);
                const qint64 tilt = qint64(v >> 16);
                if (pan >= kFullCircle) {
                    if (!camera.wrapped)
                        continue;
                    const int col = clampTo(int((pan - kFullCircle - aw.left()) * pww / spw), pww);
                    const int row = clampTo(int((tilt - aw.top()) * phw / stw), phw);
                    reinterpret_cast<QRgb*>(q.scanLine(row))[col] = line[c];
                } else {
                    // With left at 0, span 6000 and 960 columns, pan 3000 lands in column 480.
                    // Where several pixels land on one spot the last wins, and spots never hit
                    // stay transparent.
                    const int col = clampTo(int((pan - a.left()) * pw / sp), pw);
                    const int row = clampTo(int((tilt - a.top()) * ph / st), ph);
                    reinterpret_cast<QRgb*>(p.scanLine(row))[col] = line[c];
                }
            }
        }
    }
    camera.projected = p;
    if (camera.wrapped)
        camera.projectedWrapped = q;
}

void PanoramaMaker::drawPanoramaCache()
{
    mCacheWidth = int(mCameras.size()) * kCameraWidth;
    mCacheHeight = kCacheHeight;
    mCache = QImage(mCacheWidth, mCacheHeight, QImage::Format_ARGB32);
    mCache.fill(0);

    QList<QRect> merged;
    for (const sPanoramaCamera* camera : std::as_const(mCameras)) {
        if (!camera->ready)
            continue;
        const QRect& a = camera->angles;
        // Ranges here include their right edge; the extra one makes neighbours such as 100..199
        // and 200..299 overlap and merge.
        mergeInterval(merged, QRect(QPoint(a.left(), a.top()), QPoint(a.right() + 1, a.bottom() + 1)));
        if (camera->wrapped) {
            QRect r = camera->anglesWrapped;
            // A wrapped part that starts at pan 0 is moved to 35999, so it meets a main part whose
            // widened right edge is 36000.
            if (r.left() <= 1)
                r.translate(kWrapShift, 0);
            mergeInterval(merged, r);
        }
    }

    if (merged.size() == 1) {
        const QRect& i = merged.first();
        const int span = i.right() - i.left() + 1;
        mPanStart = span >= kFullCircle ? 0 : i.left();
        mPanSpan = span >= kFullCircle ? kFullCircle : span;
        mTiltStart = i.top();
        mTiltSpan = i.bottom() - i.top() + 1;
    } else if (merged.size() > 1) {
        mPanStart = 0;
        mTiltStart = 9000;
        mPanSpan = kFullCircle;
        int largestGap = 0;
        int largestBottom = merged.first().bottom();
        for (qsizetype k = 0; k + 1 < merged.size(); ++k) {
            const QRect& a = merged[k];
            const QRect& b = merged[k + 1];
            mTiltStart = std::min(mTiltStart, a.top());
            largestBottom = std::max(largestBottom, a.bottom());
            int gap = b.left() - a.right();
            if (gap < 0)
                gap += kFullCircle;
            // The picture starts after the widest gap and leaves that gap out. For 1000..5000 and
            // 20000..25000 the inner gap is 15000 and the one across 36000 is 12000, so it starts
            // at 20000 and spans 21000.
            if (gap > largestGap) {
                largestGap = gap;
                mPanStart = b.left();
                mPanSpan = kFullCircle - gap;
            }
        }
        const QRect& z = merged.last();
        mTiltStart = std::min(mTiltStart, z.top());
        mTiltSpan = std::max(largestBottom, z.bottom()) - mTiltStart;
        int wrapGap = merged.first().left() - z.right();
        if (wrapGap < 0)
            wrapGap += kFullCircle;
        if (wrapGap > largestGap) {
            mPanStart = merged.first().left();
            mPanSpan = kFullCircle - wrapGap;
        }
    }

    if (!merged.isEmpty() && mPanSpan > 0 && mTiltSpan > 0) {
        QPainter painter(&mCache);
        auto place = [&](const QImage& image, const QRect& a) {
            if (image.isNull())
                return;
            // The remainder keeps the sign of a negative difference: pan 1000 with the start at
            // 20000 gives -19000, and one turn more makes 17000.
            int offset = (a.left() - mPanStart) % kFullCircle;
            if (offset < 0)
                offset += kFullCircle;
            const qint64 x = qint64(mCacheWidth) * offset / mPanSpan;
            const qint64 y = qint64(mCacheHeight) * (a.top() - mTiltStart) / mTiltSpan;
            const qint64 x2 = qint64(a.right() - a.left() + 1) * mCacheWidth / mPanSpan + x - 1;
            const qint64 y2 = qint64(a.bottom() - a.top() + 1) * mCacheHeight / mTiltSpan + y - 1;
            painter.drawImage(QRect(QPoint(int(x), int(y)), QPoint(int(x2), int(y2))), image);
        };
        for (const sPanoramaCamera* camera : std::as_const(mCameras)) {
            if (!camera->ready)
                continue;
            place(camera->projected, camera->angles);
            if (camera->wrapped)
                place(camera->projectedWrapped, camera->anglesWrapped);
        }
    }

    QList<const sPanoramaCamera*> cameras;
    for (const sPanoramaCamera* camera : std::as_const(mCameras))
        cameras.append(camera);
    const QRect covered = coveredRect(cameras);
    if (!mQueue.isEmpty())
        mQueue.removeFirst();
    emit imageReady(mCache.copy(), covered);
    mIdle = true;
    if (!mQueue.isEmpty())
        QMetaObject::invokeMethod(this, &PanoramaMaker::continueDraw, Qt::QueuedConnection);
}

// Drops the first item without emitting an image; the cached panorama stays as it was.
void PanoramaMaker::finishItem()
{
    if (!mQueue.isEmpty())
        mQueue.removeFirst();
    mIdle = true;
    if (!mQueue.isEmpty())
        QMetaObject::invokeMethod(this, &PanoramaMaker::continueDraw, Qt::QueuedConnection);
}

QRect PanoramaMaker::coveredRect(const QList<const sPanoramaCamera*>& cameras)
{
    struct Span
    {
        int left, right, top, bottom;
    };
    QList<Span> spans;
    for (const sPanoramaCamera* camera : cameras) {
        if (camera->projected.isNull() && camera->projectedWrapped.isNull())
            continue;
        const QRect& a = camera->angles;
        if (a.left() <= a.right())
            spans.append(Span{a.left(), a.right(), a.top(), a.bottom()});
        const QRect& w = camera->anglesWrapped;
        if (camera->wrapped && w.left() <= w.right())
            spans.append(Span{w.left(), w.right(), w.top(), w.bottom()});
    }
    if (spans.isEmpty())
        return QRect();
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
    QList<Span> joined{spans.first()};
    for (qsizetype i = 1; i < spans.size(); ++i) {
        Span& last = joined.last();
        const Span& s = spans[i];
        // Neighbours such as 0..99 and 100..200 join here, but ranges that meet across 36000 do
        // not; the cases below deal with those.
        if (s.left <= last.right + 1) {
            last.right = std::max(last.right, s.right);
            last.top = std::min(last.top, s.top);
            last.bottom = std::max(last.bottom, s.bottom);
        } else {
            joined.append(s);
        }
    }
    int top = joined.first().top, bottom = joined.first().bottom;
    for (const Span& s : joined) {
        top = std::min(top, s.top);
        bottom = std::max(bottom, s.bottom);
    }
    const auto rect = [top, bottom](int left, int right) { return QRect(QPoint(left, top), QPoint(right, bottom)); };
    const Span& first = joined.first();
    const Span& last = joined.last();
    if (joined.size() == 1)
        return rect(first.left, first.right);
    if (joined.size() == 2) {
        // Leaves out the wider of the two gaps. For 0..2000 and 35000..35999, inner is 33000 and
        // wrap is 1, so the result runs from 35000 to 2000; a left edge above the right one means
        // the range crosses 0.
        const int inner = std::abs(last.left - first.right);
        const int wrap = std::abs(last.right - first.left - kFullCircle);
        return inner <= wrap ? rect(first.left, last.right) : rect(last.left, first.right);
    }
    int largest = -1;
    int m = 0;
    for (qsizetype k = 0; k + 1 < joined.size(); ++k) {
        const int gap = std::abs(joined[k + 1].left - joined[k].right);
        if (gap > largest) {
            largest = gap;
            m = joined[k + 1].left;
        }
    }
    const bool startsAtZero = std::any_of(joined.begin(), joined.end(), [](const Span& s) { return s.left == 0; });
    const bool endsAtTop =
        std::any_of(joined.begin(), joined.end(), [](const Span& s) { return s.right == kFullCircle - 1; });
    // Only when the ranges touch both ends is the widest gap cut out: 0..1000, 5000..6000 and
    // 30000..35999 give m 30000 and largest 24000, so 30000 to 6000. Otherwise the whole circle is
    // reported.
    if (startsAtZero && endsAtTop)
        return rect(m, m - largest);
    return rect(0, kFullCircle - 1);
}

void PanoramaMakerThread::run()
{
    // Created inside run() so that the maker lives in this thread and its queued calls are served
    // by exec below.
    PanoramaMaker* maker = new PanoramaMaker;
    mMaker = maker;
    emit makerStarted();
    exec();
    // Cleared before the delete so that mMaker does not point to a destroyed maker.
    mMaker = nullptr;
    delete maker;
}
