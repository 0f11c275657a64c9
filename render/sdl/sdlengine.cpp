/*
 * Draws into SDL surfaces stored as the images' data; resize() creates them and destroyData()
 * frees them. Between beginUpdate() and endUpdate() the drawing methods write straight into the
 * current image's surface. Ending a screen's update hands its surface to present(), which paints
 * it at once if its widget is in a paint event, or else asks the widget for one. eventFilter()
 * catches that paint event and shows the surface last presented. Since that pointer is only
 * borrowed, a surface has to pass forgetSurface() before it is freed.
 */
#include "render/sdl/sdlengine.h"

#include "platform/glyphmill/atlasformat.h"
#include "render/fonts/drawfontmap.h"
#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"
#include "render/image/gradientpixels.h"
#include "render/image/plaintextpicture.h"
#include "render/image/textplacement.h"
#include "render/sdl/sdleventshandler.h"
#include "render/sdl/sdlstretch.h"

#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

namespace {

bool isEmpty(const QRect& r)
{
    return r.right() < r.left() || r.bottom() < r.top();
}

// Surfaces wrap the picture's pixels as 32-bit ARGB words; a picture of any other kind is
// converted first, a 1-bit one included.
QImage asArgbWords(const QImage& picture)
{
    // RGB32 has the same word layout as ARGB32 apart from its unused top byte, so neither needs
    // converting.
    if (picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32)
        return picture;
    return picture.convertToFormat(QImage::Format_ARGB32);
}

// The surface borrows the picture's pixels: the picture must outlive it, and SDL_FreeSurface()
// leaves them alone. Without alpha the mask is 0 and blending is off, so the unused top byte has
// no effect.
SDL_Surface* wrap(const QImage& picture, bool alpha)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(const_cast<uchar*>(picture.constBits()), picture.width(),
                                                    picture.height(), 32, int(picture.bytesPerLine()),
                                                    kSDLColorMask.red, kSDLColorMask.green, kSDLColorMask.blue,
                                                    alpha ? kSDLColorMask.alpha : 0);
    if (surface)
        SDL_SetSurfaceBlendMode(surface, alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return surface;
}

// A view without a copy, usable only as long as the surface lives.
QImage pictureOfSurface(SDL_Surface* surface, QImage::Format format)
{
    return QImage(static_cast<const uchar*>(surface->pixels), surface->w, surface->h, surface->pitch, format);
}

} // namespace

cSDLEngine::cSDLEngine()
{
    // A local static is initialised once, so SDL_Quit is registered a single time however many
    // engines are created.
    static const bool quitAtExit = [] {
        std::atexit(SDL_Quit);
        return true;
    }();
    Q_UNUSED(quitAtExit);
}

cSDLEngine::~cSDLEngine()
{
    // SDL counts the users of a subsystem, so this gives back just the one reference taken in
    // init().
    if (mInitialised)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool cSDLEngine::initialised() const
{
    // SDL is asked as well as the flag, because SDL_Quit() ends the subsystem without the engine
    // noticing.
    return mInitialised && SDL_WasInit(SDL_INIT_EVENTS);
}

bool cSDLEngine::init(QWidget* host)
{
    if (!host)
        return false;
    // Owned by the host and deleted with it.
    new QSDLEventsHandler(host);
    // The surfaces need no SDL window: SDL keeps only its event queue, and leaves the process's
    // signals alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!mInitialised) {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
            return false;
        mInitialised = true;
    }
    host->installEventFilter(this);
    const QScreen* screen = host->screen();
    // A screen of less than 24 bits per pixel is reported as failure, though the event subsystem
    // stays started until the destructor.
    return !screen || screen->depth() >= 24;
}

SDL_Surface* cSDLEngine::surfaceFromData(cDrawImg* img)
{
    return img ? static_cast<SDL_Surface*>(img->data()) : nullptr;
}

QImage cSDLEngine::imageOf(cDrawImg* img)
{
    SDL_Surface* surface = surfaceFromData(img);
    if (!surface)
        return QImage();
    const bool screen = dynamic_cast<cDrawScreen*>(img) != nullptr;
    // Copied because the picture would otherwise point into a surface that a later resize() may
    // free.
    return pictureOfSurface(surface, screen ? QImage::Format_RGB32 : QImage::Format_ARGB32).copy();
}

bool cSDLEngine::isActive()
{
    return cDrawEngine::isActive() && initialised() && surfaceFromData(currentImage());
}

bool cSDLEngine::beginUpdate(cDrawImg* img)
{
    if (!initialised() || !img || img->size().width() < 1 || img->size().height() < 1)
        return false;
    // Must come before the fill below, which goes through isActive() and draws on the current
    // image.
    if (!cDrawEngine::beginUpdate(img))
        return false;
    auto* screen = dynamic_cast<cDrawScreen*>(img);
    if (screen && screen->widget()) {
        QWidget* widget = screen->widget();
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        widget->setAttribute(Qt::WA_NoSystemBackground);
        widget->installEventFilter(this);
        fillRect(widget->rect(), Qt::black);
    }
    // Checked after the fill, which does nothing without a surface. The update opened above is
    // closed again before refusing.
    if (!surfaceFromData(img)) {
        cDrawEngine::endUpdate(img);
        return false;
    }
    return true;
}

bool cSDLEngine::endUpdate(cDrawImg* img)
{
    // Read before the base class ends the update, as the current image may no longer be known
    // afterwards.
    cDrawImg* current = currentImage();
    cDrawEngine::endUpdate(img);
    auto* screen = dynamic_cast<cDrawScreen*>(current);
    if (!screen || !surfaceFromData(screen))
        return true;
    present(screen);
    return true;
}

// Remembers the surface for later paint events as well, so the widget can be repainted without
// drawing the screen again.
void cSDLEngine::present(cDrawScreen* screen)
{
    QWidget* widget = screen->widget();
    mShownSurface = surfaceFromData(screen);
    mShownWidget = widget;
    if (!widget)
        return;
    if (widget == mPaintingWidget) {
        paintScreen(widget);
        mPresentedInPaint = true;
    } else {
        // Qt does not allow painting on a widget outside its paint event, so one is requested and
        // eventFilter() does the rest.
        widget->update();
    }
}

bool cSDLEngine::eventFilter(QObject* watched, QEvent* event)
{
    // While a widget is painting, further paint events take the normal way, so mPaintingWidget
    // keeps meaning the outer one.
    if (event->type() != QEvent::Paint || !watched->isWidgetType() || mPaintingWidget)
        return cDrawEngine::eventFilter(watched, event);
    // The widget paints first (a screen may be drawn right there); the screen last finished for
    // it is shown unless that already happened.
    auto* widget = static_cast<QWidget*>(watched);
    mPaintingWidget = widget;
    mPresentedInPaint = false;
    // Called through QObject, where event() is public; the virtual call still reaches the widget's
    // own handler. Calling it directly also skips the event filters, so this method is not entered
    // again for the same event.
    static_cast<QObject*>(widget)->event(event);
    mPaintingWidget = nullptr;
    if (!mPresentedInPaint && mShownSurface && mShownWidget == widget)
        paintScreen(widget);
    // The widget has already handled the event above; passing it on would paint a second time.
    return true;
}

void cSDLEngine::paintScreen(QWidget* widget)
{
    SDL_Surface* surface = mShownSurface;
    if (!surface)
        return;
    QPainter painter(widget);
    // Copies the pixels without blending, and RGB32 makes the painter ignore their top byte.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), pictureOfSurface(surface, QImage::Format_RGB32));
}

void cSDLEngine::resize(cDrawImg* img, const QSize& size)
{
    if (!initialised() || !img)
        return;
    auto* screen = dynamic_cast<cDrawScreen*>(img);
    // A screen's surface is its widget's size, whatever the screen image says.
    const QSize wanted = screen ? (screen->widget() ? screen->widget()->size() : QSize()) : size;
    SDL_Surface* surface = surfaceFromData(img);
    // A surface of the right size is kept with its contents.
    if (surface && surface->w == wanted.width() && surface->h == wanted.height())
        return;
    if (surface) {
        // Done before the free, or a later paint event would read released memory.
        forgetSurface(surface);
        SDL_FreeSurface(surface);
        img->setData(nullptr);
    }
    if (screen) {
        // Without a widget the wanted size is invalid, so an old surface has been freed above and
        // the screen is left without one.
        if (!screen->widget())
            return;
        surface = createSDLSurface(wanted.width(), wanted.height(), false);
        if (surface)
            SDL_FillRect(surface, nullptr, 0xFF000000u);
    } else {
        surface = createSDLSurface(wanted.width(), wanted.height(), true);
    }
    // Null if SDL could not create the surface; isActive() is then false for this image and
    // drawing on it does nothing.
    img->setData(surface);
}

void cSDLEngine::forgetSurface(SDL_Surface* surface)
{
    if (surface == mShownSurface) {
        mShownSurface = nullptr;
        mShownWidget = nullptr;
    }
}

void cSDLEngine::destroyData(cDrawImg* img)
{
    if (SDL_Surface* surface = surfaceFromData(img)) {
        forgetSurface(surface);
        SDL_FreeSurface(surface);
        img->setData(nullptr);
    }
}

// Needs an active update, which the callers check.
void cSDLEngine::blitPicture(const QRect& dst, const QImage& picture, const QRect& srcRect)
{
    // Must stay alive until the wrapper is freed, as the wrapper points into its pixels.
    const QImage words = asArgbWords(picture);
    const bool alpha = words.hasAlphaChannel();
    SDL_Surface* wrapper = wrap(words, alpha);
    if (!wrapper)
        return;
    stretchSurface(wrapper, srcRect, surfaceFromData(currentImage()), dst, alpha);
    SDL_FreeSurface(wrapper);
}

void cSDLEngine::drawImage(const QRect& dst, const QImage& src, const QRect& srcRect)
{
    if (!isActive() || src.width() < 1 || src.height() < 1 || isEmpty(srcRect) || isEmpty(dst))
        return;
    blitPicture(dst, src, srcRect);
}

void cSDLEngine::drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect)
{
    if (!isActive() || src.size().width() < 1 || src.size().height() < 1 || isEmpty(srcRect) || isEmpty(dst))
        return;
    SDL_Surface* source = surfaceFromData(&src);
    SDL_Surface* target = surfaceFromData(currentImage());
    // Drawing an image onto itself is ignored.
    if (source && source != target)
        stretchSurface(source, srcRect, target, dst, true);
}

void cSDLEngine::fillRect(const QRect& rect, const QColor& colour)
{
    if (!isActive())
        return;
    const SDL_Rect r = toSDL_Rect(rect);
    // SDL_FillRect() overwrites without blending, so a translucent colour replaces the pixels with
    // its alpha, on a screen too.
    SDL_FillRect(surfaceFromData(currentImage()), &r, colour.rgba());
}

void cSDLEngine::drawRect(const QRect& rect, const QColor& colour)
{
    if (!isActive())
        return;
    SDL_Surface* surface = surfaceFromData(currentImage());
    const int w = rect.right() - rect.left() + 1;
    const int h = rect.bottom() - rect.top() + 1;
    // Four strips one pixel thick, inside the rectangle: 10 x 5 at the origin has its bottom strip
    // at row 4 and its right one at column 9. The corners are filled twice, which is harmless as
    // fills overwrite.
    const SDL_Rect sides[] = {{rect.left(), rect.top(), w, 1},
                              {rect.left(), rect.bottom(), w, 1},
                              {rect.left(), rect.top(), 1, h},
                              {rect.right(), rect.top(), 1, h}};
    for (const SDL_Rect& side : sides)
        SDL_FillRect(surface, &side, colour.rgba());
}

void cSDLEngine::drawGradient(const QRect& rect, const QColor& edge, const QColor& centre)
{
    if (!isActive() || isEmpty(rect))
        return;
    SDL_Surface* surface = surfaceFromData(currentImage());
    // SDL requires the lock before pixels are touched directly on surfaces that need it.
    if (SDL_LockSurface(surface) != 0)
        return;
    fillGradientPixels(static_cast<uchar*>(surface->pixels), surface->pitch, QSize(surface->w, surface->h), rect,
                       edge.rgba(), centre.rgba());
    SDL_UnlockSurface(surface);
}

void cSDLEngine::drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap)
{
    if (!isActive() || isEmpty(rect) || text.isEmpty())
        return;
    SDL_Surface* target = surfaceFromData(currentImage());
    if (!fontMap.isLoaded()) {
        // No larger than the target.
        const QImage picture = plainTextPicture(rect, flags, text, fontMap, QSize(target->w, target->h));
        if (!picture.isNull())
            blitPicture(QRect(rect.topLeft(), picture.size()), picture, picture.rect());
        return;
    }
    if (fontMap.image().isNull())
        return;
    const QImage atlas = asArgbWords(fontMap.image());
    SDL_Surface* letters = wrap(atlas, true);
    if (!letters)
        return;
    const QByteArray bytes = glyphatlas::atlasBytes(text);
    const int border = fontMap.border();
    // atlasLineSize() adds the border after each letter, just as the pen does below; the two must
    // agree or aligned text shifts.
    const QPoint origin = textOrigin(rect, flags, atlasLineSize(bytes, fontMap));
    qint64 pen = origin.x();
    for (const char byte : bytes) {
        // Keeps the pen within int for the cast below.
        if (pen > kTextFarAway)
            break;
        const QRect& letter = fontMap.LetterRect(uchar(byte));
        // With border 2 a letter 10 wide is copied 18 wide while the pen moves 12, so it reaches 6
        // columns into the next one.
        SDL_Rect from{letter.left(), letter.top(), letter.width() + 4 * border, letter.height() + 4 * border};
        // Built anew for each letter, because SDL_BlitSurface() writes the clipped rectangle back
        // into it.
        SDL_Rect to{int(pen), origin.y(), from.w, from.h};
        if (!letter.isEmpty())
            SDL_BlitSurface(letters, &from, target, &to);
        pen += letter.width() + border;
    }
    SDL_FreeSurface(letters);
}
