/*
 * Turns GPS data into a picture in two steps: prepare reads the channel, moves the map and renders
 * the texts, then draw lays the finished images over each other. reconfig decides which kind of
 * map may live in mMap, but an internet map is made only by event, through createInternetMap.
 * mInternetSelected and mInternetCreated together choose between the invitation to click and the
 * plain notice. Changes flow both ways: reconfig sends the channel's zoom and type to the map, and
 * needSaveParams writes the map's own back.
 */
#include "viewer/channels/gpspainter.h"

#include "viewer/channels/dspgpschannel.h"
#include "viewer/channels/dspinfochannel.h"
#include "viewer/channels/googlegpsmap.h"
#include "viewer/channels/rastergpsmap.h"
#include "settings/ovsettings.h"
#include "render/fonts/drawfontmap.h"
#include "render/fonts/fontinfo.h"
#include "render/image/drawpaintermarkup.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kRightCentred = Qt::AlignRight | Qt::AlignVCenter; // 130
constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter;    // 132
constexpr int kMargin = 8;
const QColor kRed(255, 0, 0, 255);
const QString kDefaultZoom = QStringLiteral("14");
const QString kDefaultMapType = QStringLiteral("0");


bool internetNamed()
{
    // A missing setting counts as the internet map, and the case of the value does not matter.
    return OVSettings::value(QStringLiteral("GPS/GPS_portal_type"), QStringLiteral("GMPP"))
               .toString()
               .compare(QLatin1String("GMPP"), Qt::CaseInsensitive) == 0;
}

bool notEmpty(const QRect& r)
{
    // QRect's right edge is left + width - 1, so a one-pixel rectangle has equal edges and passes,
    // while a default QRect, with its right at -1, does not.
    return r.right() >= r.left() && r.bottom() >= r.top();
}

QSize measured(const cDrawFontMap& font, const QString& text)
{
    // The edges are inclusive: left 0 and right 49 make a width of 50.
    const QRect r = font.MeasureString(text);
    return QSize(r.right() - r.left() + 1, r.bottom() - r.top() + 1);
}

} // namespace

GPSPainter::GPSPainter()
    : mMapImage(std::make_unique<cDrawImg>()),
      mFont(std::make_unique<cDrawFontMap>(cFontInfo(QStringLiteral("System"), 10, 75, 1, Qt::white, Qt::black, true))),
      mBackground(std::make_unique<cDrawImg>()), mLargeFont(std::make_unique<cDrawFontMap>()),
      mSmallFont(std::make_unique<cDrawFontMap>()), mFirstMessage(std::make_unique<cDrawImg>()),
      mSecondMessage(std::make_unique<cDrawImg>())
{
    registerGeoPositionType();
    for (textCache& cache : mCaches) {
        cache.alignment = kRightCentred;
        cache.placement = 5;
        cache.rowHeight = 16;
        cache.enabled = true;
    }
}

GPSPainter::~GPSPainter() = default;

void GPSPainter::deleteMap()
{
    mMap.reset();
}

void GPSPainter::setChannel(DspChannel* channel)
{
    Painter::setChannel(channel);
    // Without a channel reconfig returns at once and mRefreshPending stays set, so the next
    // channel's zoom and type still reach the map.
    if (!channel)
        deleteMap();
    mRefreshPending = true;
    reconfig();
}

void GPSPainter::setInfoChannel(DspInfoChannel* info)
{
    mInfoChannel = info;
}

int GPSPainter::largeFontSize() const
{
    return mLargeFontSize;
}

int GPSPainter::smallFontSize() const
{
    return mSmallFontSize;
}

void GPSPainter::reconfig()
{
    DspChannel* dsp = channel();
    if (!dsp)
        return;
    mInternetSelected = internetNamed();
    // An internet map is not built here, only awaited: clearing mInternetCreated brings the
    // invitation back and lets the next click build one.
    if (mInternetSelected && !qobject_cast<GoogleGPSMap*>(mMap.get())) {
        deleteMap();
        mInternetCreated = false;
        mRefreshPending = true;
    } else if (!mInternetSelected && !qobject_cast<RasterGPSMap*>(mMap.get())) {
        deleteMap();
        // With an empty geometry the map is left out; setGeometry calls reconfig again while there
        // is no map.
        if (notEmpty(geometry()))
            mMap = std::make_unique<RasterGPSMap>(mMapsFolder);
        mRefreshPending = true;
    }
    // Only a pending refresh sends the stored zoom and type. Otherwise every reconfig could undo a
    // change made in the page but not yet saved.
    if (auto* internet = qobject_cast<GoogleGPSMap*>(mMap.get()); internet && mRefreshPending) {
        const int zoom = dsp->attribute(QStringLiteral("zoom"), kDefaultZoom).toInt();
        if (zoom != internet->zoom())
            internet->setZoom(zoom);
        const int type = dsp->attribute(QStringLiteral("mapType"), kDefaultMapType).toInt();
        if (type != internet->mapType())
            internet->setMapType(type);
    }
    // setGeometry calls reconfig only while mMap is empty, so testing mMap here keeps the two from
    // calling each other without end.
    if (mRefreshPending && mMap)
        setGeometry(geometry());
    mRefreshPending = false;
}

void GPSPainter::renderMessage(cDrawImg& image, const QString& text, const cDrawFontMap& font)
{
    const QSize size = measured(font, text);
    if (size == image.size())
        return;
    // The image is cut to the text's own size, which lets drawMessages place it by that size
    // alone.
    image.resize(size);
    if (size.isEmpty() || !image.beginUpdate())
        return;
    image.fillRect(image.rect(), Qt::transparent);
    image.drawText(image.rect(), kCentred, text, font);
    image.endUpdate();
}

void GPSPainter::setGeometry(const QRect& r)
{
    Painter::setGeometry(r);
    mMapImage->resize(r.size());
    // This comes before the message texts are chosen, because reconfig updates the two flags that
    // choice reads.
    if (mMap)
        mMap->resize(r.size());
    else
        reconfig();
    // Whole-number division: a height of 340 gives sizes 20 and 17.
    mLargeFontSize = r.height() / 17;
    mSmallFontSize = r.height() / 20;
    mLargeFont->Create(cFontInfo(QStringLiteral("Tahoma"), mLargeFontSize, -1, 2, kRed, Qt::black, true));
    mSmallFont->Create(cFontInfo(QStringLiteral("Tahoma"), mSmallFontSize, -1, 2, kRed, Qt::black, true));
    // The gradient depends on the size alone, so it is painted again only when that changes.
    if (mBackground->size() != r.size()) {
        mBackground->resize(r.size());
        if (!r.size().isEmpty() && mBackground->beginUpdate()) {
            mBackground->drawGradient(mBackground->rect(), Qt::black, kRed);
            mBackground->endUpdate();
        }
    }
    if (mInternetSelected && !mInternetCreated) {
        mFirstText = tr("Internet map view");
        mSecondText = tr("Click to load map");
    } else {
        mFirstText = tr("No Data");
        mSecondText = tr("No GPS data received");
    }
    renderMessage(*mFirstMessage, mFirstText, *mLargeFont);
    renderMessage(*mSecondMessage, mSecondText, *mSmallFont);
}

void GPSPainter::prepare()
{
    DspChannel* dsp = channel();
    if (!dsp)
        return;
    mData = dsp->data();
    // The null value stays in mData, where it makes draw show the notice.
    if (mData.isNull())
        return;
    const QGeoPositionInfo position = positionOf(mData);
    if (mMap) {
        // The position goes first, so that the map draws around the new place and not the last
        // one.
        mMap->setPosition(position);
        mMap->draw(mMapImage.get());
    }
    const QStringList parts =
        position.coordinate().toString(QGeoCoordinate::DegreesMinutesSecondsWithHemisphere).split(QStringLiteral(", "));
    // Qt writes latitude, longitude and, if known, altitude, parted by a comma and a space. An
    // invalid coordinate gives an empty string, hence one part, and neither text is rendered anew.
    if (parts.size() >= 2) {
        QString latitude = parts[0];
        // The latitude part holds a single letter, its hemisphere, so the replacement touches
        // nothing else.
        latitude.replace(QLatin1String("S"), tr("S")).replace(QLatin1String("N"), tr("N"));
        QString longitude = parts[1];
        longitude.replace(QLatin1String("E"), tr("E")).replace(QLatin1String("W"), tr("W"));
        drawText(mCaches[Latitude], latitude, mFont.get());
        drawText(mCaches[Longitude], longitude, mFont.get());
    }
    // Without the attribute the position reports no speed (NaN), which is not shown.
    if (position.hasAttribute(QGeoPositionInfo::GroundSpeed)) {
        const qreal speed = position.attribute(QGeoPositionInfo::GroundSpeed);
        // Ground speed is in metres per second: 10 becomes 36.0 km/h. A negative speed is not
        // shown either.
        if (speed >= 0)
            drawText(mCaches[Speed], QString::number(speed * 3.6, 'f', 1) + QLatin1Char(' ') + tr("km/h"), mFont.get());
    }
    // The time comes from the info channel, not from the position, and is left out when no such
    // channel is set.
    if (mInfoChannel)
        drawText(mCaches[SourceTime], mInfoChannel->sourceTimeText(), mFont.get());
}

void GPSPainter::drawMessages(cDrawImg* target)
{
    const QRect g = geometry();
    const QPoint centre = g.center();
    const QSize first = mFirstMessage->size();
    if (!first.isEmpty())
        target->drawImage(QRect(QPoint(centre.x() - first.width() / 2, centre.y() - first.height() / 2), first),
                          *mFirstMessage);
    const QSize second = mSecondMessage->size();
    if (!second.isEmpty())
        target->drawImage(
            QRect(QPoint(centre.x() - second.width() / 2, g.bottom() - second.height() + 1), second),
            *mSecondMessage);
}

void GPSPainter::draw(cDrawImg* target)
{
    if (!target)
        return;
    const QRect g = geometry();
    if (!channel() || mData.isNull()) {
        if (!mBackground->size().isEmpty())
            target->drawImage(g, *mBackground);
        drawMessages(target);
        return;
    }
    if (!mMapImage->size().isEmpty())
        target->drawImage(g, *mMapImage);
    // Until the first click there is no internet map, so the invitation goes over the map image
    // even though data is there.
    if (mInternetSelected && !mInternetCreated)
        drawMessages(target);
    cDrawPainterMarkup markup(g);
    // The strips taken here are not drawn on; they keep the texts 8 pixels from the edges.
    for (int stack = 0; stack <= 5; ++stack)
        markup.allocateFrom(stack, kMargin);
    // The four readings take their room from one markup in turn, so this order settles how they
    // stack.
    for (Cache which : {SourceTime, Speed, Longitude, Latitude})
        drawCache(mCaches[size_t(which)], markup, target);
}

bool GPSPainter::event(QEvent* ev)
{
    if (channel() && mMap) {
        auto* internet = qobject_cast<GoogleGPSMap*>(mMap.get());
        // While the page loads, mouse and wheel events are not passed to the map.
        const bool loading = mInternetSelected && internet && internet->isLoading();
        if (!loading) {
            // The map counts from its own corner: with the geometry at (100, 50), a click at (110,
            // 70) reaches it as (10, 20).
            const QPointF offset = geometry().topLeft();
            switch (ev->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove: {
                auto* m = static_cast<QMouseEvent*>(ev);
                QMouseEvent moved(m->type(), m->position() - offset, m->globalPosition(), m->button(), m->buttons(),
                                  m->modifiers());
                mMap->event(&moved);
                break;
            }
            case QEvent::Wheel: {
                auto* w = static_cast<QWheelEvent*>(ev);
                QWheelEvent moved(w->position() - offset, w->globalPosition(), w->pixelDelta(), w->angleDelta(),
                                  w->buttons(), w->modifiers(), w->phase(), w->inverted());
                mMap->event(&moved);
                break;
            }
            default:
                break;
            }
        }
    } else if (channel() && !mMap && !mInternetCreated && ev->type() == QEvent::MouseButtonRelease) {
        // Acting on the release means that the click which makes the map is not also passed into
        // it.
        createInternetMap();
    }
    return QObject::event(ev);
}

void GPSPainter::createInternetMap()
{
    DspChannel* dsp = channel();
    if (!dsp)
        return;
    // Read again, since the setting may have changed after the last reconfig.
    mInternetSelected = internetNamed();
    if (mInternetSelected && !mMap && !mInternetCreated && notEmpty(geometry())) {
        const int zoom = dsp->attribute(QStringLiteral("zoom"), kDefaultZoom).toInt();
        const int type = dsp->attribute(QStringLiteral("mapType"), kDefaultMapType).toInt();
        auto internet = std::make_unique<GoogleGPSMap>(zoom, type);
        connect(internet.get(), &GoogleGPSMap::repaintRequested, this, &GPSPainter::needSaveParams);
        mMap = std::move(internet);
        mInternetCreated = true;
    }
    // The new map has no size yet; the pending refresh makes the next reconfig hand it the
    // geometry.
    mRefreshPending = true;
}

void GPSPainter::needSaveParams()
{
    auto* internet = qobject_cast<GoogleGPSMap*>(mMap.get());
    DspChannel* dsp = channel();
    if (!internet || !dsp)
        return;
    const int zoom = internet->zoom();
    if (zoom != dsp->attribute(QStringLiteral("zoom"), kDefaultZoom).toInt()) {
        // Defaults are stored as a missing attribute: zoom 16 is written as "16", and going back
        // to 14 removes it. The 14 here must match kDefaultZoom, as the 0 below must match
        // kDefaultMapType.
        if (zoom == 14)
            dsp->removeAttribute(QStringLiteral("zoom"));
        else
            dsp->setAttribute(QStringLiteral("zoom"), QString::number(zoom));
    }
    const int type = internet->mapType();
    if (type != dsp->attribute(QStringLiteral("mapType"), kDefaultMapType).toInt()) {
        if (type != 0)
            dsp->setAttribute(QStringLiteral("mapType"), QString::number(type));
        else
            dsp->removeAttribute(QStringLiteral("mapType"));
    }
}
