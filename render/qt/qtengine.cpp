/*
 * Draws through one QPainter that is open between beginUpdate() and endUpdate(). beginUpdate()
 * picks the paint device, the widget of a screen or the QImage held as the image's data, and the
 * drawing methods do nothing while no update is active. Off-screen pictures are owned through the
 * image's data pointer and freed by destroyData() or resize(). A screen's data is the widget
 * itself, which this engine must not delete, so access to pictures goes through pictureOf().
 */
#include "render/qt/qtengine.h"

#include "platform/glyphmill/atlasformat.h"
#include "render/fonts/drawfontmap.h"
#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"
#include "render/image/gradientpixels.h"
#include "render/image/textplacement.h"

#include <QFont>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

bool isScreen(cDrawImg* img)
{
    return dynamic_cast<cDrawScreen*>(img) != nullptr;
}

// The caller takes ownership. The fill is needed because a new QImage has undefined pixels.
QImage* newPicture(const QSize& size)
{
    auto* picture = new QImage(size, QImage::Format_ARGB32);
    picture->fill(0);
    return picture;
}

bool isEmpty(const QRect& r)
{
    return r.right() < r.left() || r.bottom() < r.top();
}

} // namespace

cQTEngine::cQTEngine() : mPainter(std::make_unique<QPainter>()) {}

cQTEngine::~cQTEngine() = default;

bool cQTEngine::init(QWidget* host)
{
    // Painting on screen directly is refused by Qt 6's backing store, so the widget keeps it off.
    if (host) {
        // The two attributes stop Qt from erasing the background first; beginUpdate() paints the
        // widget black instead.
        host->setAttribute(Qt::WA_OpaquePaintEvent);
        host->setAttribute(Qt::WA_NoSystemBackground);
    }
    return true;
}

// Screens are sorted out before the cast, since their data points to a widget and not to a QImage.
QImage* cQTEngine::pictureOf(cDrawImg* img)
{
    if (!img || isScreen(img))
        return nullptr;
    return static_cast<QImage*>(img->data());
}

bool cQTEngine::isActive()
{
    return cDrawEngine::isActive() && mPainter->isActive();
}

bool cQTEngine::beginUpdate(cDrawImg* img)
{
    if (isActive())
        return false;
    // The base class opens the update first; if the painter then cannot start, the update is
    // closed again below, so a false result leaves nothing to end.
    if (!cDrawEngine::beginUpdate(img))
        return false;
    QPaintDevice* device = nullptr;
    if (auto* screen = dynamic_cast<cDrawScreen*>(img)) {
        if (screen->data() != screen->widget())
            screen->setData(screen->widget());
        device = screen->widget();
    } else {
        if (!img->data())
            img->setData(newPicture(img->size()));
        QImage* picture = pictureOf(img);
        // A picture of an empty size is a null QImage, which cannot be painted on, so the update
        // is refused.
        if (!picture->isNull())
            device = picture;
    }
    if (!device || !mPainter->begin(device)) {
        cDrawEngine::endUpdate(img);
        return false;
    }
    if (auto* screen = dynamic_cast<cDrawScreen*>(img))
        mPainter->fillRect(screen->widget()->rect(), Qt::black);
    return true;
}

bool cQTEngine::endUpdate(cDrawImg* img)
{
    cDrawEngine::endUpdate(img);
    // Asks the painter itself and not isActive(), because the base class has already been told
    // that the update is over.
    return mPainter->isActive() && mPainter->end();
}

void cQTEngine::destroyData(cDrawImg* img)
{
    QImage* picture = pictureOf(img);
    if (!picture)
        return;
    delete picture;
    img->setData(nullptr);
}

// The picture is replaced even when the size is unchanged, so the old contents are lost and the
// new one starts transparent.
void cQTEngine::resize(cDrawImg* img, const QSize& size)
{
    if (!img || isScreen(img))
        return;
    delete pictureOf(img);
    img->setData(newPicture(size));
}

void cQTEngine::drawImage(const QRect& dst, const QImage& src, const QRect& srcRect)
{
    if (isActive())
        mPainter->drawImage(dst, src, srcRect);
}

void cQTEngine::drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect)
{
    // A screen has no picture, so using one as the source draws nothing.
    if (QImage* picture = pictureOf(&src))
        drawImage(dst, *picture, srcRect);
}

void cQTEngine::fillRect(const QRect& rect, const QColor& colour)
{
    if (!isActive())
        return;
    // On a screen the colour is blended: a fully transparent one changes nothing there, while off
    // screen it clears the pixels.
    if (isScreen(currentImage())) {
        mPainter->fillRect(rect, colour);
        return;
    }
    // Off screen the colour replaces the pixels, alpha included.
    mPainter->setCompositionMode(QPainter::CompositionMode_Source);
    mPainter->fillRect(rect, colour);
    mPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void cQTEngine::drawRect(const QRect& rect, const QColor& colour)
{
    if (!isActive())
        return;
    mPainter->setPen(QPen(colour));
    mPainter->setBrush(Qt::NoBrush);
    // QPainter outlines a QRect one pixel beyond its width and height, so 10 x 5 is passed as 9 x
    // 4 to cover columns 0 to 9 and rows 0 to 4.
    const QRect outline(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1);
    mPainter->drawRects(&outline, 1);
}

void cQTEngine::drawGradient(const QRect& rect, const QColor& edge, const QColor& centre)
{
    if (!isActive() || isEmpty(rect))
        return;
    QImage* picture = pictureOf(currentImage());
    if (!picture || picture->isNull())
        return;
    // The pixels go straight into the picture's memory; the painter starts again on it afterwards,
    // so that both work on the same buffer even when the picture had been shared meanwhile.
    mPainter->end();
    fillGradientPixels(picture->bits(), picture->bytesPerLine(), picture->size(), rect, edge.rgba(),
                       centre.rgba());
    // begin() resets the painter's state; that does no harm, as the drawing methods set the pen,
    // brush, font or mode they depend on.
    mPainter->begin(picture);
}

void cQTEngine::drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap)
{
    if (!isActive() || isEmpty(rect))
        return;
    if (!fontMap.isLoaded()) {
        drawPlainText(rect, flags, text, fontMap);
        return;
    }
    const QByteArray bytes = glyphatlas::atlasBytes(text);
    int width = 0;
    int height = 0;
    for (const char byte : bytes) {
        const QRect& letter = fontMap.LetterRect(uchar(byte));
        // The pen moves by the letter's width without the border, so the sum leaves the border out
        // too, unlike atlasLineSize().
        width += letter.width();
        height = std::max(height, letter.height());
    }
    const QPoint origin = textOrigin(rect, flags, QSize(width, height));
    const int grow = 3 * fontMap.border();
    int pen = origin.x();
    for (const char byte : bytes) {
        const QRect& letter = fontMap.LetterRect(uchar(byte));
        // The copy takes in extra pixels right and below. With border 2 a letter 10 wide is copied
        // 16 wide while the pen moves 10, so neighbours overlap by 6 columns.
        const QRect source = letter.adjusted(0, 0, grow, grow);
        drawImage(QRect(QPoint(pen, origin.y()), source.size()), fontMap.image(), source);
        pen += letter.width();
    }
}

void cQTEngine::drawPlainText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap)
{
    const cFontInfo& info = fontMap.fontInfo();
    QFont font(QString(info.name).replace(QLatin1Char('_'), QLatin1Char(' ')));
    font.setPixelSize(info.size > 0 ? info.size : 10);
    if (info.weight >= 75)
        font.setBold(true);
    // Saved and restored so that the font and pen do not leak into later drawing.
    mPainter->save();
    mPainter->setFont(font);
    mPainter->setPen(info.color.isValid() ? info.color : QColor(Qt::white));
    mPainter->drawText(rect, flags & 0xff, text);
    mPainter->restore();
}

QImage cQTEngine::QImagefromDrawImage(cDrawImg* img)
{
    QImage* picture = pictureOf(img);
    return picture ? *picture : QImage();
}
