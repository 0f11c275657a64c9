/*
 * Draws the piece of a raster map around the current position, with a position marker in the
 * middle. setPosition() picks a map that covers the position and loads its image; draw() cuts out
 * the part around the matching pixel. The folder is read at the first draw, so a position that
 * came earlier is applied again then. The marker images and font are shared by the instances and
 * freed with the last one.
 */
#include "viewer/channels/rastergpsmap.h"

#include "render/fonts/drawfontmap.h"
#include "render/fonts/fontinfo.h"
#include "render/image/drawimg.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cmath>

namespace {

// The marker images and the question-mark font, shared by all raster maps alive.
struct Markers
{
    QImage black;
    QImage light;
    QImage alarm;
    std::unique_ptr<cDrawFontMap> questionFont;
};

// Made by the first map's constructor and deleted by the last one's destructor, so it is valid
// while an instance lives.
Markers* gMarkers = nullptr;
int gInstances = 0;

void makeMarkers()
{
    if (gMarkers)
        return;
    gMarkers = new Markers;
    const QImage circles = QImage(QStringLiteral(":/icons/resources/circles.png"))
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // QRect corners are inclusive: the black disc is 13 × 13 pixels and the other two are 9 × 9.
    // Drawn on the same centre, the black one shows as a rim two pixels wide.
    gMarkers->black = circles.copy(QRect(QPoint(0, 0), QPoint(12, 12)));
    gMarkers->light = circles.copy(QRect(QPoint(2, 13), QPoint(10, 21)));
    gMarkers->alarm = circles.copy(QRect(QPoint(2, 22), QPoint(10, 30)));
}

// Made on first use, when a fix without good quality has to be drawn.
cDrawFontMap& questionFont()
{
    if (!gMarkers->questionFont)
        gMarkers->questionFont = std::make_unique<cDrawFontMap>(
            cFontInfo(QStringLiteral("System"), 10, -1, 0, QColor(255, 64, 64), Qt::black, true));
    return *gMarkers->questionFont;
}

void drawCentred(cDrawImg* target, const QImage& marker, const QPoint& centre)
{
    if (marker.isNull())
        return;
    const QRect place(centre.x() - marker.width() / 2, centre.y() - marker.height() / 2, marker.width(),
                      marker.height());
    target->drawImage(place, marker, marker.rect());
}

int truncated(double v)
{
    // NaN and infinity become 0, and the clamp keeps the value within int, where the cast would
    // otherwise be undefined.
    return std::isfinite(v) ? int(std::clamp(std::trunc(v), -1e9, 1e9)) : 0;
}

} // namespace

RasterGPSMap::RasterGPSMap(const QString& mapsFolder)
    : mFolder(mapsFolder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/Maps/") : mapsFolder)
{
    if (!mFolder.endsWith(QLatin1Char('/')))
        mFolder += QLatin1Char('/');
    makeMarkers();
    ++gInstances;
}

RasterGPSMap::~RasterGPSMap()
{
    if (--gInstances == 0) {
        delete gMarkers;
        gMarkers = nullptr;
    }
}

void RasterGPSMap::resize(const QSize& size)
{
    mViewSize = size;
}

void RasterGPSMap::setPosition(const QGeoPositionInfo& position)
{
    mPosition = position;
    const QGeoCoordinate c = position.coordinate();
    // Degrees become whole arc seconds, the unit in which choose() asks the maps.
    choose(truncated(c.latitude() * 3600.0), truncated(c.longitude() * 3600.0));
}

void RasterGPSMap::scan()
{
    mMaps.clear();
    const QDir folder(mFolder);
    const QStringList names =
        folder.entryList({QStringLiteral("*.map")}, QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QString& name : names) {
        RasterMapInfo info;
        if (RasterMapFile::read(folder.filePath(name), mFolder, info))
            mMaps.append(info);
    }
    // An empty result leaves this false, so each draw() scans again until a map turns up.
    mMapsKnown = !mMaps.isEmpty();
}

void RasterGPSMap::choose(int latitude, int longitude)
{
    QList<const RasterMapInfo*> candidates;
    for (const RasterMapInfo& m : mMaps)
        if (m.covers(latitude, longitude))
            candidates.append(&m);
    // Largest scale first, so the most detailed map wins; equal scales keep their scan order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const RasterMapInfo* a, const RasterMapInfo* b) { return a->xScale > b->xScale; });
    mMapChosen = false;
    for (const RasterMapInfo* m : candidates) {
        // The loaded image is reused while the same file stays the best choice. If loading fails,
        // the next candidate is tried, and mImage and mCurrent remain a matching pair.
        if (m->imageFile != mCurrent.imageFile || mImage.isNull()) {
            QImage image;
            ++mImageLoads;
            if (!image.load(m->imageFile))
                continue;
            // A 1-bit image is drawn like every other once it has colours of its own.
            if (image.depth() < 32)
                image = image.convertToFormat(QImage::Format_ARGB32);
            mImage = image;
        }
        mCurrent = *m;
        mMapChosen = true;
        break;
    }
}

// Pixels from the reference point, with x growing eastwards and y southwards. With reference pixel
// 500 at longitude 10 and a scale of 1000, longitude 10.25 gives 500 + 250 = 750.
QPoint RasterGPSMap::pixelOf(double latitude, double longitude) const
{
    return QPoint(mCurrent.referenceX - truncated(mCurrent.xScale * (mCurrent.referenceLongitude - longitude)),
                  mCurrent.referenceY + truncated(mCurrent.yScale * (mCurrent.referenceLatitude - latitude)));
}

void RasterGPSMap::draw(cDrawImg* target)
{
    if (!target || !target->beginUpdate())
        return;
    if (!mMapsKnown) {
        scan();
        // The position may have arrived before the maps were known, when choose() had nothing to
        // pick from.
        if (mMapsKnown && mPosition.isValid())
            setPosition(mPosition);
    }
    const QRect r = target->rect();
    const int a = target->size().height() / 2;
    const int b = target->size().width() / 2;
    if (mMapsKnown && mMapChosen) {
        const QGeoCoordinate c = mPosition.coordinate();
        const QPoint p = pixelOf(c.latitude(), c.longitude());
        QRect source;
        // Puts the position's pixel in the middle of the cut. Where this reaches past the map's
        // edge, QImage::copy() fills in blank pixels, so the marker stays centred.
        source.setCoords(p.x() - b, p.y() - a, p.x() + b, p.y() + a);
        const QImage part = mImage.copy(source);
        target->drawImage(r, part, part.rect());
    }
    const QPoint centre(r.left() + b, r.top() + a);
    drawCentred(target, gMarkers->black, centre);
    const qreal quality = mPosition.attribute(QGeoPositionInfo::Attribute(kQualityAttribute));
    if (quality < kGoodFix) {
        cDrawFontMap& font = questionFont();
        const QRect letter = font.LetterRect(uchar('?'));
        const QRect place(centre.x() + 5, centre.y() - 15, letter.width(), letter.height());
        target->drawText(place, 0, QStringLiteral("?"), font);
        drawCentred(target, gMarkers->alarm, centre);
    } else {
        drawCentred(target, gMarkers->light, centre);
    }
    target->endUpdate();
}
