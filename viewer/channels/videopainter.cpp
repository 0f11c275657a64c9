/*
 * Builds off-screen images of what a window has to show and then copies them to the screen.
 * setGeometry makes the fonts for the window's height, prepare brings the images up to date, and
 * draw only composes what prepare left behind, so it must run after it. The mouse handlers change
 * nothing but the zoom and the drag point. mLayoutChanged carries a new geometry or zoom to the
 * next prepareFrame, which then works out mTarget and the mask again. The zoom, the frame size and
 * the mask cells share one unit: frame pixels after the channel's scales are applied.
 */
#include "viewer/channels/videopainter.h"

#include "viewer/channels/dspeventchannel.h"
#include "viewer/channels/dspinfochannel.h"
#include "viewer/channels/dspvideochannel.h"
#include "settings/ovsettings.h"
#include "render/fonts/drawfontmap.h"
#include "render/fonts/fontinfo.h"
#include "render/image/drawscreen.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter;
// A grid of 1024 by 1024, the largest channelnotes passes on, is exactly this many cells and is
// still accepted.
constexpr int kMaxMaskCells = 1 << 20;
// Wheel zooming stops when the zoom would be smaller than a tenth of the frame.
constexpr double kMaxMagnification = 10.0;
// Indexed by Look, so the order must follow the enum.
const QColor kLookColours[VideoPainter::LookCount] = {QColor(255, 0, 0), QColor(48, 48, 64), QColor(48, 64, 48)};

VideoPainter::Look lookOf(int kind)
{
    return kind == 1 ? VideoPainter::Alarm : kind == 2 ? VideoPainter::Neutral : VideoPainter::Notice;
}

QSize measured(const cDrawFontMap& font, const QString& text)
{
    // QRect's right and bottom are the last pixels inside it, hence the + 1: edges 0 and 99 make a
    // width of 100.
    const QRect r = font.MeasureString(text);
    return QSize(r.right() - r.left() + 1, r.bottom() - r.top() + 1);
}

} // namespace

VideoPainter::VideoPainter() : mVideo(std::make_unique<cDrawImg>())
{
    // The fonts exist from here on but are set up only by the first setGeometry that isn't empty.
    for (int look = 0; look < LookCount; ++look) {
        mDetailsFonts[size_t(look)] = std::make_unique<cDrawFontMap>();
        mCaptionFonts[size_t(look)] = std::make_unique<cDrawFontMap>();
    }
}

// Defined here because the header only forward-declares cDrawFontMap, and unique_ptr needs the
// complete type to delete it.
VideoPainter::~VideoPainter() = default;

DspVideoChannel* VideoPainter::videoChannel() const
{
    // Null both for no channel and for a channel of another type; prepare and draw treat the two
    // alike.
    return qobject_cast<DspVideoChannel*>(channel());
}

void VideoPainter::setChannel(DspChannel* channel)
{
    // An empty zoom stands for the whole frame; prepareFrame fills it in once the frame size is
    // known.
    mZoom = QRectF();
    Painter::setChannel(channel);
    // A new image drops the previous channel's picture. Without a channel the old one may stay,
    // since draw shows the video only for a video channel.
    if (channel)
        mVideo = std::make_unique<cDrawImg>();
}

void VideoPainter::setZoom(const QRectF& zoom)
{
    mZoom = zoom;
    emit strongUpdateWanted();
}

QSize VideoPainter::videoFrameSize()
{
    DspVideoChannel* video = videoChannel();
    if (!video || video->message().kind != VRCMessage::None)
        return QSize(-1, -1);
    return mTarget.size();
}

void VideoPainter::reconfig()
{
    mHighlightEnabled = OVSettings::showSubtitle(QStringLiteral("HighLightEvents"));
    mMaskEnabled = OVSettings::showSubtitle(QStringLiteral("MotionDetectorMask"));
}

void VideoPainter::renderCentred(cDrawImg& image, const QString& text, const cDrawFontMap& font)
{
    // The image is cut to the text's size, so an empty result simply leaves nothing to draw. The
    // callers place the image in the window.
    image.resize(measured(font, text));
    if (image.size().isEmpty() || !image.beginUpdate())
        return;
    // Clearing to transparent lets the background show between the letters and removes the
    // previous text.
    image.fillRect(image.rect(), Qt::transparent);
    image.drawText(image.rect(), kCentred, text, font);
    image.endUpdate();
}

void VideoPainter::setGeometry(const QRect& geometry)
{
    Painter::setGeometry(geometry);
    if (geometry.isEmpty())
        return;
    // Forgetting the message makes the next prepare render it again; otherwise it would count as
    // already shown and keep its old size and fonts.
    mShown = VRCMessage();
    for (int look = 0; look < LookCount; ++look) {
        const QColor colour = kLookColours[look];
        // The sizes follow the window's height in whole numbers: 680 pixels give 40 for captions
        // and 34 for details.
        mCaptionFonts[size_t(look)]->Create(
            cFontInfo(QStringLiteral("Tahoma"), geometry.height() / 17, -1, 2, colour, Qt::black, true));
        mDetailsFonts[size_t(look)]->Create(
            cFontInfo(QStringLiteral("Tahoma"), geometry.height() / 20, -1, 2, colour, Qt::black, true));
    }
    const QString text = QCoreApplication::translate("Painter", "Not Assigned");
    const cDrawFontMap& font = *mCaptionFonts[Neutral];
    // The placeholder is rendered again only when its measured size differs, so a resize that
    // leaves the font alone costs nothing.
    if (mPlaceholder.size() != measured(font, text))
        renderCentred(mPlaceholder, text, font);
    if (mHighlightEnabled)
        updateHighlight();
    mLayoutChanged = true;
}

void VideoPainter::showBackground(Look look, bool always)
{
    cDrawImg& background = mBackgrounds[size_t(look)];
    // Points into mBackgrounds, so it is never deleted and stays valid as long as the painter.
    mBackground = &background;
    const bool resized = background.size() != geometry().size();
    if (resized)
        background.resize(geometry().size());
    if (!(resized || always) || background.size().isEmpty() || !background.beginUpdate())
        return;
    background.drawGradient(background.rect(), Qt::black, kLookColours[look]);
    background.endUpdate();
}

void VideoPainter::prepare()
{
    const ChannelInfo info = mInfoChannel ? mInfoChannel->data().value<ChannelInfo>() : ChannelInfo();
    DspVideoChannel* video = videoChannel();
    if (!video) {
        showBackground(Neutral, false);
        return;
    }
    const VRCMessage message = video->message();
    if (message.kind != VRCMessage::None) {
        // Rendering text is needed once per message, not on each prepare. The level isn't compared
        // because it doesn't affect the picture.
        if (message.kind == mShown.kind && message.caption == mShown.caption && message.details == mShown.details)
            return;
        mShown = message;
        const Look look = lookOf(message.kind);
        showBackground(look, true);
        renderCentred(mCaption, message.caption, *mCaptionFonts[look]);
        renderCentred(mDetails, message.details, *mDetailsFonts[look]);
        return;
    }
    prepareFrame(info, video);
}

void VideoPainter::prepareFrame(const ChannelInfo& info, DspVideoChannel* video)
{
    const QImage frame = video->data().value<QImage>();
    // The scales correct for pixels that aren't square: 704 by 576 with a horizontal scale of
    // 12/11 counts as 768 by 576.
    const double width = frame.width() * info.horizontalScale;
    const double height = frame.height() * info.verticalScale;
    if (!qFuzzyCompare(width, mFrameWidth) || !qFuzzyCompare(height, mFrameHeight)) {
        mFrameWidth = width;
        mFrameHeight = height;
        mLayoutChanged = true;
        // The old zoom was measured in the old frame's units, so a change of size goes back to the
        // whole frame.
        mZoom = QRectF();
    }
    if (mZoom.width() <= 0 || mZoom.height() <= 0)
        mZoom = QRectF(0, 0, mFrameWidth, mFrameHeight);
    if (mLayoutChanged) {
        // Fits the frame into the window and centres it: 768 by 576 in a window of 1000 by 600
        // becomes 800 by 600, with 100 pixels free on either side.
        QSizeF size(mFrameWidth, mFrameHeight);
        size.scale(QSizeF(geometry().size()), Qt::KeepAspectRatio);
        mTarget = QRect(QPoint(0, 0), size.toSize());
        mTarget.moveCenter(geometry().center());
        // The mouse handlers move the zoom without limits; here it is pulled back into the frame.
        // In a frame 768 wide, a zoom 384 wide at 500 returns to 384. The inner max keeps the
        // upper bound from falling below the lower one, which std::clamp requires.
        mZoom.moveLeft(std::clamp(mZoom.left(), 0.0, std::max(0.0, mFrameWidth - mZoom.width())));
        mZoom.moveTop(std::clamp(mZoom.top(), 0.0, std::max(0.0, mFrameHeight - mZoom.height())));
    }
    if (mVideo->size() != mTarget.size())
        mVideo->resize(mTarget.size());
    if (!mVideo->size().isEmpty() && !frame.isNull() && mVideo->beginUpdate()) {
        // Dividing by the scales leads back to the image's own pixels: 768 wide at 12/11 is 704
        // again.
        const QRectF source(mZoom.left() / info.horizontalScale, mZoom.top() / info.verticalScale,
                            mZoom.width() / info.horizontalScale, mZoom.height() / info.verticalScale);
        mVideo->drawImage(mVideo->rect(), frame, source.toRect());
        mVideo->endUpdate();
    }
    if (mHighlightEnabled && mEventChannel) {
        const auto last = mEventChannel->lastEvent();
        if (last.first.isValid()) {
            const int ch = last.second.second;
            // Each slot keeps the time of its own last event, and activeHighlight chooses between
            // them.
            mHighlightAt[ch == VRCEvent::kSensorChannel   ? Sensor
                         : ch == VRCEvent::kSystemChannel ? System
                                                          : Ordinary] = last.first;
        }
        if (activeHighlight().isValid())
            updateHighlight();
    }
    // Parsing and painting the mask is left out for frames that change neither its data nor the
    // layout.
    if (mMaskEnabled && (info.maskWidth != mMaskWidth || info.maskHeight != mMaskHeight || info.mask != mMaskText ||
                         mLayoutChanged || mMask.size() != mTarget.size())) {
        mMaskWidth = info.maskWidth;
        mMaskHeight = info.maskHeight;
        mMaskText = info.mask;
        mMaskCells = maskRuns(mMaskWidth, mMaskHeight, mMaskText);
        updateMask();
    }
    // Cleared last, because the mask test above still reads it.
    mLayoutChanged = false;
}

QColor VideoPainter::activeHighlight() const
{
    QColor colour(255, 255, 255, 96);
    QDateTime latest = mHighlightAt[Ordinary];
    // Equal times keep the earlier choice: only a strictly later arrival takes over.
    if (mHighlightAt[Sensor].isValid() && (!latest.isValid() || mHighlightAt[Sensor] > latest)) {
        latest = mHighlightAt[Sensor];
        colour = QColor(255, 255, 0, 96);
    }
    if (mHighlightAt[System].isValid() && (!latest.isValid() || mHighlightAt[System] > latest)) {
        latest = mHighlightAt[System];
        colour = QColor(255, 0, 0, 128);
    }
    // A highlight lasts one second from the event's time; at exactly one second it is over.
    if (!latest.isValid() || DspEventChannel::now() >= latest.addSecs(1))
        return QColor();
    return colour;
}

bool VideoPainter::highlightBlinksOn() const
{
    // On for 150 ms and off for 150 ms by the clock, not by the event's time. The count restarts
    // each second, so the stretch from 900 runs on into the next second's first 150 ms.
    return activeHighlight().isValid() && DspEventChannel::now().time().msec() % 300 < 150;
}

void VideoPainter::updateHighlight()
{
    // mHighlightColour records what the image is filled with; after a resize it is made invalid so
    // that the fill below happens again.
    if (mHighlight.size() != mTarget.size()) {
        mHighlight.resize(mTarget.size());
        mHighlightColour = QColor();
    }
    const QColor colour = activeHighlight();
    if (mHighlight.size().isEmpty() || !colour.isValid() || colour == mHighlightColour || !mHighlight.beginUpdate())
        return;
    mHighlight.fillRect(mHighlight.rect(), colour);
    mHighlight.endUpdate();
    mHighlightColour = colour;
}

QList<QRect> VideoPainter::maskRuns(int w, int h, const QString& text)
{
    QList<QRect> runs;
    // The 64-bit product is tested first, so the int product after it can't overflow. The text
    // needs two digits per started byte: 22 by 18 is 396 cells, 50 bytes, 100 digits.
    if (w <= 0 || h <= 0 || qint64(w) * h > kMaxMaskCells || text.size() != qsizetype((w * h + 7) / 8) * 2)
        return runs;
    QList<bool> cells(qsizetype(w) * h, false);
    for (qsizetype byte = 0; byte * 2 < text.size(); ++byte) {
        bool ok = false;
        const uint value = QStringView(text).mid(byte * 2, 2).toUInt(&ok, 16);
        if (!ok)
            return {};
        // Cells run on from row to row without padding, lowest bit first. With 4 by 2 cells, "6F"
        // sets all of row 0 and columns 1 and 2 of row 1. Spare bits of the last byte are ignored.
        for (int bit = 0; bit < 8 && byte * 8 + bit < cells.size(); ++bit)
            cells[byte * 8 + bit] = (value >> bit) & 1;
    }
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w;) {
            if (!cells[qsizetype(row) * w + column]) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < w && cells[qsizetype(row) * w + column])
                ++column;
            // Both corners are inclusive, so the run ends at the column before the one that
            // stopped the loop.
            runs << QRect(QPoint(first, row), QPoint(column - 1, row));
        }
    }
    return runs;
}

void VideoPainter::updateMask()
{
    if (mMask.size() != mTarget.size())
        mMask.resize(mTarget.size());
    if (mMask.size().isEmpty() || !mMask.beginUpdate())
        return;
    // Also wipes the earlier shading when the mask is gone or unreadable, leaving an image that
    // covers nothing.
    mMask.fillRect(mMask.rect(), QColor(0, 0, 0, 0));
    if (mMaskWidth > 0 && mMaskHeight > 0 && mZoom.width() > 0 && mZoom.height() > 0) {
        const double cellWidth = mFrameWidth / mMaskWidth;
        const double cellHeight = mFrameHeight / mMaskHeight;
        const double scaleX = mTarget.width() / mZoom.width();
        const double scaleY = mTarget.height() / mZoom.height();
        for (const QRect& cell : std::as_const(mMaskCells)) {
            QRectF area(cell.left() * cellWidth, cell.top() * cellHeight, cell.width() * cellWidth,
                        cell.height() * cellHeight);
            // Keeps the part inside the zoom and measures it from the zoom's corner, ready to be
            // scaled to the target.
            area = area.intersected(mZoom).translated(-mZoom.topLeft());
            if (area.isEmpty())
                continue;
            const double left = area.left() * scaleX, top = area.top() * scaleY;
            const double right = (area.left() + area.width()) * scaleX, bottom = (area.top() + area.height()) * scaleY;
            QRect shaded;
            // Edges are rounded rather than widths, so adjoining runs meet without a gap or a
            // doubly shaded line: one ending at 20.8 stops at pixel 20, the next begins at 21.
            shaded.setCoords(qRound(left), qRound(top), qRound(right) - 1, qRound(bottom) - 1);
            mMask.fillRect(shaded, QColor(0, 0, 0, 80));
        }
    }
    mMask.endUpdate();
}

void VideoPainter::draw(cDrawImg* target)
{
    if (!target)
        return;
    DspVideoChannel* video = videoChannel();
    const VRCMessage message = video ? video->message() : VRCMessage();
    if (video && message.kind == VRCMessage::None && mVideo->size().width() >= 1 && mVideo->size().height() >= 1) {
        target->drawImage(mTarget, *mVideo);
        // The flash goes only to a cDrawScreen; a picture drawn into another kind of image gets
        // the mask but no flash.
        if (mHighlightEnabled && highlightBlinksOn() && dynamic_cast<cDrawScreen*>(target))
            target->drawImage(mTarget, mHighlight);
        if (mMaskEnabled)
            target->drawImage(mTarget, mMask);
        return;
    }
    if (mBackground)
        target->drawImage(geometry(), *mBackground);
    const bool hasFrame = video && !video->data().value<QImage>().isNull();
    if (!video || (!hasFrame && message.kind == VRCMessage::None)) {
        QRect place(QPoint(0, 0), mPlaceholder.size());
        place.moveCenter(geometry().center());
        target->drawImage(place, mPlaceholder);
        return;
    }
    QRect caption(QPoint(0, 0), mCaption.size());
    caption.moveCenter(geometry().center());
    target->drawImage(caption, mCaption);
    QRect details(QPoint(0, 0), mDetails.size());
    details.moveCenter(geometry().center());
    // Must follow moveCenter, which sets the vertical position too.
    details.moveBottom(geometry().bottom());
    target->drawImage(details, mDetails);
}

void VideoPainter::zoomChanged()
{
    // Makes the next prepareFrame clamp the zoom and shade the mask for it.
    mLayoutChanged = true;
    emit strongUpdateWanted();
}

bool VideoPainter::event(QEvent* event)
{
    if (!channel())
        return Painter::event(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            mDragPoint = static_cast<QMouseEvent*>(event)->position();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            mDragPoint = QPointF();
        break;
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        // Ends a drag whose button release never arrived here.
        if (!(move->buttons() & (Qt::LeftButton | Qt::RightButton)))
            mDragPoint = QPointF();
        if (!mDragPoint.isNull() && geometry().width() > 0 && geometry().height() > 0) {
            const QPointF at = move->position();
            // The zoom moves against the pointer, so the picture follows it. With a zoom 384 wide
            // in a window of 1000 pixels, a drag of 100 pixels shifts it by 38.4.
            mZoom.moveLeft(mZoom.left() + (mDragPoint.x() - at.x()) * mZoom.width() / geometry().width());
            mZoom.moveTop(mZoom.top() + (mDragPoint.y() - at.y()) * mZoom.height() / geometry().height());
            mDragPoint = at;
            zoomChanged();
        }
        break;
    }
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF at = wheel->position();
        if (!geometry().contains(at.toPoint()) || geometry().width() <= 0 || geometry().height() <= 0)
            break;
        // An ordinary wheel notch is 120, which gives 1.04: a zoom 768 wide shrinks to about 738,
        // enlarging the picture.
        const double factor = 1.0 + wheel->angleDelta().y() * 0.005 / 15.0;
        const double fx = (at.x() - geometry().left()) / geometry().width();
        const double fy = (at.y() - geometry().top()) / geometry().height();
        // The frame point under the pointer, taken before the size changes; the moves below put it
        // back under the pointer.
        const double x0 = fx * mZoom.width() + mZoom.left();
        const double y0 = fy * mZoom.height() + mZoom.top();
        if (factor > 0)
            mZoom.setSize(mZoom.size() / factor);
        else
            mZoom.setSize(mZoom.size() * std::abs(factor));
        if (mZoom.width() > mFrameWidth || mZoom.height() > mFrameHeight)
            mZoom = QRectF(0, 0, mFrameWidth, mFrameHeight);
        else if (mZoom.width() < mFrameWidth / kMaxMagnification || mZoom.height() < mFrameHeight / kMaxMagnification)
            mZoom.setSize(QSizeF(mFrameWidth, mFrameHeight) / kMaxMagnification);
        // With the pointer a quarter across, x0 is 192 in a zoom 768 wide at 0; at about 738 wide
        // the left edge moves to about 7.4. Any overshoot is clamped in prepareFrame.
        mZoom.moveLeft(x0 - fx * mZoom.width());
        mZoom.moveTop(y0 - fy * mZoom.height());
        zoomChanged();
        break;
    }
    default:
        break;
    }
    // The base class gets the event even when it was used here.
    return Painter::event(event);
}
