/*
 * Renders a channel's details as text lines, an activity bar and an operation icon. reconfig takes
 * from the settings which of them are shown, prepare copies the channel's data into mInfo and
 * renders texts and bar from it, and draw only places the finished images. The icons are cut once,
 * in the constructor, and chosen at draw time by mInfo.status. The bar is rendered apart from the
 * texts, and only when its percentage changes.
 */
#include "viewer/channels/infopainter.h"

#include "viewer/channels/dspinfochannel.h"
#include "viewer/channels/speedcodes.h"
#include "settings/ovsettings.h"
#include "render/fonts/drawfontmap.h"
#include "render/fonts/fontinfo.h"
#include "render/image/drawpaintermarkup.h"

#include <QImage>

#include <cmath>

namespace {

constexpr int kActivityWidth = 64;
constexpr int kActivityHeight = 18;
constexpr int kLeftCentred = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kRightCentred = Qt::AlignRight | Qt::AlignVCenter;

struct CacheSetting
{
    int alignment;
    int placement;
    const char* setting;
};
// The rows are reached by cache number, so their order must follow the Cache enum.
constexpr CacheSetting kCacheSettings[InfoPainter::CacheCount] = {
    {kLeftCentred, 0, "SourceName"}, {kLeftCentred, 0, "ChannelName"}, {kRightCentred, 2, "FrameRate"},
    {kRightCentred, 2, "FrameIndex"}, {kRightCentred, 2, "BitRate"},    {kRightCentred, 5, "SourceTime"},
};

// Twelve rows of 16 pixels, row r the icon of operation r - 5; kept for the process.
const QImage& operationIcons()
{
    static const QImage icons(QStringLiteral(":/icons/resources/operation_icons.png"));
    return icons;
}

} // namespace

InfoPainter::InfoPainter()
    : mFont(std::make_unique<cDrawFontMap>(cFontInfo(QStringLiteral("System"), 10, 75, 1, Qt::white, Qt::black, true)))
{
    for (int i = 0; i < CacheCount; ++i) {
        mCaches[size_t(i)].alignment = kCacheSettings[i].alignment;
        mCaches[size_t(i)].placement = kCacheSettings[i].placement;
        mCaches[size_t(i)].rowHeight = 16;
        mCaches[size_t(i)].enabled = true;
    }
    mActivity.resize(kActivityWidth, kActivityHeight);
    for (int code = SpeedCode::Fastest * -1; code <= SpeedCode::Online; ++code) {
        auto* icon = new cDrawImg;
        icon->resize(kIconWidth, kIconHeight);
        // An icon that cannot be painted is left out of mIcons; draw then finds null for its code
        // and shows none.
        if (!icon->beginUpdate()) {
            delete icon;
            continue;
        }
        icon->fillRect(icon->rect(), Qt::transparent);
        // With Fastest at 5, code -5 takes row 0 and code 0 takes row 5.
        icon->drawImage(icon->rect(), operationIcons(),
                        QRect(0, kIconHeight * (code + SpeedCode::Fastest), kIconWidth, kIconHeight));
        icon->endUpdate();
        mIcons.insert(code, icon);
    }
}

InfoPainter::~InfoPainter()
{
    // mIcons holds plain pointers that this class owns.
    qDeleteAll(mIcons);
}

void InfoPainter::reconfig()
{
    for (int i = 0; i < CacheCount; ++i)
        mCaches[size_t(i)].enabled = OVSettings::showSubtitle(QString::fromLatin1(kCacheSettings[i].setting));
    mActivityEnabled = OVSettings::showSubtitle(QStringLiteral("Activity"));
    mIconEnabled = OVSettings::showSubtitle(QStringLiteral("Operation"));
}

void InfoPainter::prepare()
{
    auto* info = qobject_cast<DspInfoChannel*>(channel());
    if (!info)
        return;
    // Kept in a member because draw needs the status for its icon later.
    mInfo = info->data().value<ChannelInfo>();
    cDrawFontMap* font = mFont.get();
    drawText(mCaches[SourceName], mInfo.caption1, font);
    drawText(mCaches[ChannelName], mInfo.caption2, font);
    // The rate is in frames per millisecond: 0.025 gives 25.00 fps.
    drawText(mCaches[FrameRate], QStringLiteral("%1 fps").arg(mInfo.frameRate * 1000.0, 0, 'f', 2), font);
    drawText(mCaches[FrameIndex], QString::number(mInfo.counter), font);
    // A mega is 1024 * 1024 here: 2097152 gives 2.000 mbps.
    drawText(mCaches[BitRate], QStringLiteral("%1 mbps").arg(mInfo.bitRate / 1048576.0, 0, 'f', 3), font);
    drawText(mCaches[SourceTime], mInfo.sourceTime.isNull() ? QString() : info->sourceTimeText(), font);
    updateActivity();
}

void InfoPainter::updateActivity()
{
    const int progress = mInfo.progress;
    // beginUpdate is tested last, so that it opens an update only when one will follow through to
    // endUpdate.
    if (!mActivityEnabled || progress == mLastProgress || !mActivity.beginUpdate())
        return;
    mLastProgress = progress;
    ++mActivityDraws;
    const QRect r = mActivity.rect();
    mActivity.fillRect(r, QColor(0, 0, 0, 0));
    mActivity.fillRect(r, QColor(255, 255, 255, 128));
    mActivity.drawRect(r, QColor(255, 255, 255));
    mActivity.drawRect(r.adjusted(1, 1, -1, -1), QColor(0, 0, 0, 128));
    // At 64 pixels wide the edges are 0 and 63 and the full bar 60 pixels. Progress 75 leaves 15
    // unfilled, so the bar runs from 2 to 46; at 0 its right edge is 1, which makes it empty.
    const int unfilled = int(std::trunc((100 - progress) / 100.0 * (r.right() - r.left() - 3)));
    QRect bar;
    bar.setCoords(r.left() + 2, r.top() + 2, r.right() - 2 - unfilled, r.bottom() - 2);
    mActivity.fillRect(bar, QColor(255, 0, 0, 128));
    QRect textArea;
    // Starting the area 5 pixels lower moves the centred text down a little.
    textArea.setCoords(r.left(), r.top() + 5, r.right(), r.bottom());
    mActivity.drawText(textArea, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("%1%").arg(progress), *mFont);
    mActivity.endUpdate();
}

void InfoPainter::draw(cDrawImg* target)
{
    if (!channel() || !target)
        return;
    cDrawPainterMarkup markup(geometry());
    for (int stack = 0; stack < cDrawPainterMarkup::kStackCount; ++stack)
        markup.allocateFrom(stack, kMargin);
    // The texts take their room first; icon and bar below get what is left of stacks 0 and 2.
    for (textCache& cache : mCaches)
        drawCache(cache, markup, target);
    if (mIconEnabled && mInfo.status != SpeedCode::None) {
        if (cDrawImg* icon = mIcons.value(mInfo.status)) {
            QRect strip = markup.allocateFrom(0, kIconHeight);
            strip.setWidth(kIconWidth);
            target->drawImage(strip, *icon);
        }
    }
    if (mActivityEnabled) {
        QRect strip = markup.allocateFrom(2, mActivity.size().height());
        // Moving the left edge keeps the bar at the right: with right 639 and width 64 it starts
        // at 576.
        strip.setLeft(strip.right() - mActivity.size().width() + 1);
        target->drawImage(strip, mActivity);
    }
}
