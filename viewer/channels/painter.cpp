/*
 * Keeps the link between a painter and its channel and offers subclasses a text cache. drawText
 * renders a string into the cache only when it has changed, and drawCache then puts that image
 * onto a strip of the target, so an unchanged text costs one image draw per repaint.
 */
#include "viewer/channels/painter.h"

#include "viewer/channels/dspchannel.h"
#include "render/fonts/drawfontmap.h"
#include "render/image/drawpaintermarkup.h"

#include <QtMath>

Painter::Painter() = default;

Painter::~Painter() = default;

DspChannel* Painter::channel() const
{
    return mChannel;
}

void Painter::setChannel(DspChannel* channel)
{
    // The old channel is disconnected first; otherwise its later destruction would clear the
    // pointer to the new one.
    if (mChannel)
        disconnect(mChannel, &QObject::destroyed, this, &Painter::onChannelDestroyed);
    mChannel = channel;
    if (mChannel)
        connect(mChannel, &QObject::destroyed, this, &Painter::onChannelDestroyed);
}

void Painter::prepare() {}

void Painter::reconfig() {}

QRect Painter::geometry() const
{
    return mGeometry;
}

void Painter::setGeometry(const QRect& geometry)
{
    mGeometry = geometry;
}

void Painter::onChannelDestroyed()
{
    mChannel = nullptr;
}

void Painter::drawText(textCache& cache, const QString& text, cDrawFontMap* fontMap)
{
    if (!cache.enabled || text == cache.text || !fontMap)
        return;
    // Half as much again is reserved for the measured text: 100 pixels wide gives an image 150
    // wide.
    const QRect measured = fontMap->MeasureString(text);
    const int wantedWidth = qRound((measured.right() - measured.left() + 1) * 1.5);
    const int wantedHeight = qRound((measured.bottom() - measured.top() + 1) * 1.5);
    cache.text = text;
    // The image follows the text's width both ways, so a longer text is never cut off.
    const QSize current = cache.image.size();
    if (wantedWidth != current.width() || wantedHeight != current.height())
        cache.image.resize(wantedWidth, cache.rowHeight);
    if (!cache.image.beginUpdate())
        return;
    cache.image.fillRect(cache.image.rect(), QColor(0, 0, 0, 0));
    cache.image.drawText(cache.image.rect(), cache.alignment, text, *fontMap);
    cache.image.endUpdate();
}

void Painter::drawCache(textCache& cache, cDrawPainterMarkup& markup, cDrawImg* target)
{
    if (!cache.enabled || !target)
        return;
    // Asked for only after the check above, so a disabled cache requests no strip.
    const QRect strip = markup.allocateFrom(cache.placement, cache.rowHeight);
    const int width = cache.image.size().width();
    QRect place = strip;
    // The horizontal part decides; a vertical one is the text's business inside the image.
    switch (cache.alignment & Qt::AlignHorizontal_Mask) {
    case Qt::AlignLeft:
        place.setWidth(width);
        break;
    case Qt::AlignRight:
        // With a strip ending at 199 and an image 50 wide, left becomes 150 and the image ends
        // exactly at 199.
        place.setLeft(strip.right() - width + 1);
        break;
    case Qt::AlignHCenter:
        place = QRect(0, strip.top(), width, strip.height());
        place.moveCenter(QPoint(strip.center().x(), strip.center().y()));
        break;
    default:
        break;
    }
    target->drawImage(place, cache.image);
}
