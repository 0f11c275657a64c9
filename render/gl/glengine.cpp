/*
 * Records drawing calls as items and plays them with OpenGL when the update of a screen ends. The
 * draw methods take items through takeItem, which reuses those of the last update; endUpdate drops
 * the ones not taken, and for a screen on the host widget playScreen walks the rest, descending
 * into nested images. Recording needs no current context, so textures to be deleted wait in
 * mDeadTextures until one is current. makeHostCurrent and releaseContext tie textures and line
 * blend to the host's context. Methods that change the records hold mLock, and the helpers they
 * call rely on that.
 */
#include "render/gl/glengine.h"

#include "platform/glyphmill/atlasformat.h"
#include "render/fonts/drawfontmap.h"
#include "render/gl/gldrawdata.h"
#include "render/gl/glenginecontext.h"
#include "render/gl/gltexture.h"
#include "render/gl/lineblend.h"
#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"
#include "render/image/gradientpixels.h"
#include "render/image/plaintextpicture.h"
#include "render/image/textplacement.h"

#include <QEvent>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>

#include <algorithm>

#ifndef GL_TEXTURE_RECTANGLE
#define GL_TEXTURE_RECTANGLE 0x84F5
#endif

namespace {

// QRect edges are inclusive: a width of 0 at left 5 gives right 4, which counts as empty.
bool isEmpty(const QRect& r)
{
    return r.right() < r.left() || r.bottom() < r.top();
}

// Nested images deeper than this are not played: a chain of images drawing each other is
// finite, but every level costs a matrix on the stack, which holds at least 32.
constexpr int kMaxNesting = 24;

} // namespace

QMetaType glEngineContextType()
{
    static const QMetaType type = [] {
        qRegisterMetaType<glengine_ctx>("glengine_ctx");
        return QMetaType::fromType<glengine_ctx>();
    }();
    return type;
}

cGLEngine::cGLEngine() : mLineBlend(std::make_unique<cGLLineBlend>()) {}

cGLEngine::~cGLEngine()
{
    QMutexLocker lock(&mLock);
    // GL names can be deleted only in the context they belong to. If the host or that context is
    // gone, releaseContext is told so and makes no GL calls.
    const bool current = mHost && mContext && host()->context() == mContext;
    if (current)
        host()->makeCurrent();
    for (cGLDrawData* data : std::as_const(mDataList)) {
        deleteItems(data, true);
        delete data;
    }
    mDataList.clear();
    // Moves the named atlas textures to the dead list, where releaseContext below releases them
    // together with those of the deleted items.
    for (auto& [key, texture] : mAtlasTextures)
        discard(std::move(texture));
    mAtlasTextures.clear();
    releaseContext(!current);
    if (mHost)
        mHost->removeEventFilter(this);
}

cGLDrawData* cGLEngine::toDrawData(cDrawImg* img)
{
    return img ? static_cast<cGLDrawData*>(img->data()) : nullptr;
}

bool cGLEngine::init(QWidget* host)
{
    QMutexLocker lock(&mLock);
    auto* glHost = qobject_cast<QOpenGLWidget*>(host);
    if (!glHost)
        return false;
    // A surface format takes effect only before the widget has created its context; a valid host
    // keeps the one it has.
    if (!glHost->isValid()) {
        QSurfaceFormat format = glHost->format();
        format.setRenderableType(QSurfaceFormat::OpenGL);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        glHost->setFormat(format);
    }
    // The engine draws into the widget's framebuffer outside its paint event too: the widget
    // must not wipe it before painting.
    glHost->setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    if (mHost)
        mHost->removeEventFilter(this);
    mHost = glHost;
    glHost->installEventFilter(this);
    glEngineContextType();
    emit sigAccelerateMe(QVariant::fromValue(glengine_ctx{&mLock}));
    if (glHost->isValid())
        makeHostCurrent();
    return true;
}

QOpenGLWidget* cGLEngine::host() const
{
    return static_cast<QOpenGLWidget*>(mHost.data());
}

bool cGLEngine::lineBlendBuilt() const
{
    return mLineBlend->isBuilt();
}

bool cGLEngine::eventFilter(QObject* watched, QEvent* event)
{
    // Whether the host is painting decides whether a finished screen asks for a paint.
    if (watched == mHost.data() && event->type() == QEvent::Paint && !mInHostPaint) {
        mInHostPaint = true;
        // The paint is delivered here by hand, so that the flag covers exactly its duration;
        // returning true keeps Qt from delivering it again. The cast is needed because event() is
        // public in QObject but protected in QWidget.
        static_cast<QObject*>(watched)->event(event);
        mInHostPaint = false;
        return true;
    }
    return cDrawEngine::eventFilter(watched, event);
}

bool cGLEngine::makeHostCurrent()
{
    if (!mHost || !host()->isValid())
        return false;
    host()->makeCurrent();
    QOpenGLContext* context = host()->context();
    if (!context || QOpenGLContext::currentContext() != context)
        return false;
    // A context that lacked the 2.1 functions stays in mContext with mGL null, so later calls fail
    // here without trying again.
    if (context == mContext)
        return mGL != nullptr;
    // The old context is treated as gone: its texture names mean nothing in the new one, and
    // deleting them there could hit other textures.
    releaseContext(true);
    mContext = context;
    // Textures and the program live and die with the context: a new one starts afresh.
    connect(context, &QOpenGLContext::aboutToBeDestroyed, this, [this, context] {
        if (context != mContext)
            return;
        QMutexLocker lock(&mLock);
        // Names are deleted only if the dying context is still the current one; otherwise they are
        // merely given up.
        releaseContext(QOpenGLContext::currentContext() != context);
    });
    mGL = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context);
    if (!mGL || !mGL->initializeOpenGLFunctions()) {
        mGL = nullptr;
        return false;
    }
    mGL->glEnable(GL_TEXTURE_2D);
    mGL->glEnable(GL_BLEND);
    mGL->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    mLineBlend->build(context);
    return true;
}

// Releases what the engine holds in its context and forgets the context. Items and atlas entries
// stay in their containers, and only the dead list is emptied. With `contextGone` the textures get
// a null function table. The disconnect stops a later end of the old context from reaching the
// engine.
void cGLEngine::releaseContext(bool contextGone)
{
    QOpenGLFunctions_2_1* gl = contextGone ? nullptr : mGL;
    for (auto& texture : mDeadTextures)
        texture->release(gl, contextGone);
    mDeadTextures.clear();
    for (auto& [key, texture] : mAtlasTextures)
        texture->release(gl, contextGone);
    for (cGLDrawData* data : std::as_const(mDataList)) {
        for (cGLDrawItem& item : data->items) {
            if (item.ownTexture)
                item.ownTexture->release(gl, contextGone);
        }
    }
    mLineBlend->release(contextGone);
    if (mContext)
        disconnect(mContext, nullptr, this, nullptr);
    mContext = nullptr;
    mGL = nullptr;
}

// Takes ownership. A texture that never got a name is destroyed on return, as it has nothing to
// delete in GL.
void cGLEngine::discard(std::unique_ptr<cGLTexture> texture)
{
    // Texture names go with the next played frame, when the context is current anyway.
    if (texture && texture->name())
        mDeadTextures.push_back(std::move(texture));
}

// Without `all`, removes the items that no draw call took in this update. Letter items own no
// texture, so the shared atlas textures survive their removal.
void cGLEngine::deleteItems(cGLDrawData* data, bool all)
{
    for (auto it = data->items.begin(); it != data->items.end();) {
        if (all || !it->used) {
            discard(std::move(it->ownTexture));
            it = data->items.erase(it);
        } else {
            ++it;
        }
    }
}

// Creates the record on first use and links it both ways: the image finds it through data(), the
// engine through mDataList, from which the destructor frees it.
cGLDrawData* cGLEngine::recordOf(cDrawImg* img)
{
    cGLDrawData* data = toDrawData(img);
    if (!data) {
        data = new cGLDrawData;
        data->size = img->size();
        img->setData(data);
        mDataList.append(data);
    }
    return data;
}

bool cGLEngine::beginUpdate(cDrawImg* img)
{
    if (!cDrawEngine::beginUpdate(img) || !isActive())
        return false;
    QMutexLocker lock(&mLock);
    cGLDrawData* data = recordOf(img);
    data->size = img->size();
    // The items stay as a pool for takeItem, so an update that draws much the same as the last one
    // reuses its textures.
    for (cGLDrawItem& item : data->items)
        item.used = false;
    return true;
}

void cGLEngine::resize(cDrawImg* img, const QSize& size)
{
    QMutexLocker lock(&mLock);
    // No record is made here: an image without one gets its size when recordOf creates it.
    if (cGLDrawData* data = toDrawData(img))
        data->size = size;
}

bool cGLEngine::endUpdate(cDrawImg* img)
{
    if (!isActive())
        return false;
    QMutexLocker lock(&mLock);
    cDrawImg* current = currentImage();
    if (cGLDrawData* data = toDrawData(current)) {
        // Leftovers go before playing; they stand at the front of the list and would otherwise be
        // drawn beneath the new steps.
        deleteItems(data, false);
        if (dynamic_cast<cDrawScreen*>(current))
            playScreen(data);
    }
    // Comes last because the steps above, playScreen included, still ask for currentImage().
    cDrawEngine::endUpdate(img);
    return true;
}

void cGLEngine::destroyData(cDrawImg* img)
{
    QMutexLocker lock(&mLock);
    cGLDrawData* data = toDrawData(img);
    if (!data)
        return;
    // Other images may refer to this record, and so may its own items, so those steps go before it
    // is freed; play would follow a dangling pointer. Nested items own no texture, so they can be
    // erased without discard.
    for (cGLDrawData* other : std::as_const(mDataList))
        other->items.remove_if([data](const cGLDrawItem& item) { return item.nested == data; });
    mDataList.removeOne(data);
    deleteItems(data, true);
    delete data;
    img->setData(nullptr);
}

// Finds an unused item of the wanted kind or adds one, and leaves it last in the list. The caller
// must fill in source, destination and content, since a reused item still has the old ones.
cGLDrawItem& cGLEngine::takeItem(int kind, const QSize& pictureSize)
{
    cGLDrawData* data = toDrawData(currentImage());
    const auto wanted = cGLDrawItem::Kind(kind);
    auto it = std::find_if(data->items.begin(), data->items.end(), [&](const cGLDrawItem& item) {
        if (item.used || item.kind != wanted)
            return false;
        if (wanted != cGLDrawItem::Kind::Picture)
            return true;
        const QSize texture = item.ownTexture->textureSize();
        // A larger texture will do: one of 256x128 serves a picture of 200x100, but not one of
        // 200x130.
        return texture.width() >= pictureSize.width() && texture.height() >= pictureSize.height();
    });
    if (it == data->items.end()) {
        cGLDrawItem item;
        item.kind = wanted;
        if (wanted == cGLDrawItem::Kind::Picture) {
            item.ownTexture = std::make_unique<cGLTexture>();
            item.texture = item.ownTexture.get();
        }
        data->items.push_back(std::move(item));
    } else {
        // Moving the item to the end keeps the items of this update in call order, which is the
        // order they are painted in. splice relinks the node without copying it or its texture.
        data->items.splice(data->items.end(), data->items, it);
    }
    cGLDrawItem& item = data->items.back();
    item.used = true;
    return item;
}

// Expects mLock to be held and an update to be open, as takeItem works on the current image.
void cGLEngine::drawPicture(const QRect& dst, const QImage& picture, const QRect& srcRect)
{
    cGLDrawItem& item = takeItem(int(cGLDrawItem::Kind::Picture), picture.size());
    item.source = srcRect;
    item.destination = dst;
    item.texture->setPicture(picture);
}

void cGLEngine::drawImage(const QRect& dst, const QImage& src, const QRect& srcRect)
{
    if (!isActive() || src.isNull())
        return;
    QMutexLocker lock(&mLock);
    drawPicture(dst, src, srcRect);
}

void cGLEngine::drawHardwareFrame(const QRect& dst, const cHardwareFramePtr& frame, const QRect& srcRect)
{
    if (!isActive() || !frame || frame->size().isEmpty())
        return;
    QMutexLocker lock(&mLock);
    // Frames share the pool of picture items, so an item may hold a picture in one update and a
    // frame in the next.
    cGLDrawItem& item = takeItem(int(cGLDrawItem::Kind::Picture), frame->size());
    item.source = srcRect;
    item.destination = dst;
    item.texture->setFrame(frame);
}

void cGLEngine::drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect)
{
    if (!isActive())
        return;
    QMutexLocker lock(&mLock);
    // The source's record is made now if need be: the item refers to it, not to the image.
    cGLDrawData* nested = recordOf(&src);
    cGLDrawItem& item = takeItem(int(cGLDrawItem::Kind::Nested), QSize());
    item.source = srcRect;
    item.destination = dst;
    item.nested = nested;
    item.image = &src;
}

void cGLEngine::fillRect(const QRect& rect, const QColor& colour)
{
    if (!isActive())
        return;
    // One pixel of the colour, stretched over the rectangle when played; its alpha makes the fill
    // translucent.
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.setPixel(0, 0, colour.rgba());
    QMutexLocker lock(&mLock);
    drawPicture(rect, dot, QRect(0, 0, 1, 1));
}

void cGLEngine::drawRect(const QRect& rect, const QColor& colour)
{
    if (!isActive())
        return;
    // The corners belong to the left and right sides alone, so a translucent colour is not blended
    // twice there. For a 10x5 rectangle at 0,0 the top runs from x 1 to 8 and the sides from y 0
    // to 4.
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    fillRect(QRect(QPoint(l + 1, t), QPoint(r - 1, t)), colour);
    fillRect(QRect(QPoint(l + 1, b), QPoint(r - 1, b)), colour);
    fillRect(QRect(QPoint(l, t), QPoint(l, b)), colour);
    fillRect(QRect(QPoint(r, t), QPoint(r, b)), colour);
}

void cGLEngine::drawGradient(const QRect& rect, const QColor& edge, const QColor& centre)
{
    if (!isActive() || isEmpty(rect))
        return;
    cDrawImg* img = currentImage();
    auto* screen = dynamic_cast<cDrawScreen*>(img);
    const QSize area = screen && screen->widget() ? screen->widget()->size() : img->size();
    // The dots are laid out over the whole rectangle; the picture holds only its visible part.
    const QRect visible = rect.intersected(QRect(QPoint(0, 0), area));
    if (visible.isEmpty())
        return;
    QImage picture(visible.size(), QImage::Format_ARGB32);
    picture.fill(0);
    // The full rectangle is given relative to the visible part, so clipping does not shift the
    // pattern. A 100x50 rectangle at -20,10 on a 640x480 area leaves 80x50 visible at 0,10, and is
    // passed as starting at -20,0.
    fillGradientPixels(picture.bits(), picture.bytesPerLine(), picture.size(),
                       rect.translated(-visible.topLeft()), edge.rgba(), centre.rgba());
    QMutexLocker lock(&mLock);
    drawPicture(visible, picture, picture.rect());
}

cGLTexture* cGLEngine::atlasTexture(const QImage& atlas)
{
    // Copies of a QImage share their cache key until one is modified, so all text drawn from one
    // atlas uses a single texture. An altered picture gets a new key and a new entry.
    std::unique_ptr<cGLTexture>& texture = mAtlasTextures[atlas.cacheKey()];
    if (!texture) {
        texture = std::make_unique<cGLTexture>();
        texture->setPicture(atlas);
    }
    return texture.get();
}

void cGLEngine::drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap)
{
    if (!isActive() || isEmpty(rect) || text.isEmpty())
        return;
    QMutexLocker lock(&mLock);
    if (!fontMap.isLoaded() || fontMap.image().isNull()) {
        // Without an atlas the whole text becomes one picture item, placed at the top left of the
        // rectangle.
        const QImage picture = plainTextPicture(rect, flags, text, fontMap, QSize(4096, 4096));
        if (!picture.isNull())
            drawPicture(QRect(rect.topLeft(), picture.size()), picture, picture.rect());
        return;
    }
    const QByteArray bytes = glyphatlas::atlasBytes(text);
    const int border = fontMap.border();
    const QPoint origin = textOrigin(rect, flags, atlasLineSize(bytes, fontMap));
    cGLTexture* atlas = atlasTexture(fontMap.image());
    // 64 bits wide, so a very long text cannot overflow the sum; the loop stops before the
    // position leaves the int range it is cast to.
    qint64 pen = origin.x();
    for (const char byte : bytes) {
        if (pen > kTextFarAway)
            break;
        const QRect& letter = fontMap.LetterRect(uchar(byte));
        cGLDrawItem& item = takeItem(int(cGLDrawItem::Kind::Letter), QSize());
        item.texture = atlas;
        // The copied piece is wider than the step to the next letter, so neighbours overlap by
        // their borders. With border 2, a letter 10 wide is copied 18 wide while the pen moves 12,
        // an overlap of 6.
        item.source = letter.adjusted(0, 0, 4 * border, 3 * border);
        item.destination = QRect(QPoint(int(pen), origin.y()), item.source.size());
        pen += letter.width() + border;
    }
}

// Derives what drawQuad needs from an item; items() reports the same values, so both agree. A
// nested item has no texture, and its texture fields keep their defaults.
cGLEngine::ItemInfo cGLEngine::describe(const cGLDrawItem& item) const
{
    ItemInfo info;
    info.kind = item.kind == cGLDrawItem::Kind::Nested   ? ItemInfo::Nested
                : item.kind == cGLDrawItem::Kind::Letter ? ItemInfo::Letter
                                                         : ItemInfo::Picture;
    info.source = item.source;
    info.destination = item.destination;
    info.image = item.image;
    if (const cGLTexture* texture = item.texture) {
        info.texture = texture;
        info.textureSize = texture->textureSize();
        info.pictureSize = texture->pictureSize();
        info.hardwareFrame = texture->isHardwareFrame();
        const double rw = texture->reciprocalWidth();
        const double rh = texture->reciprocalHeight();
        // Pixels become texture coordinates through the reciprocals: with 1/256, a source at left
        // 64 and 32 wide gives 0.25 and 0.125.
        info.texCoords = QRectF(item.source.left() * rw, item.source.top() * rh, item.source.width() * rw,
                                item.source.height() * rh);
        info.lineBlend = mLineBlend->isBuilt() &&
                         cGLLineBlend::appliesTo(info.pictureSize.width(), info.pictureSize.height());
    }
    return info;
}

QList<cGLEngine::ItemInfo> cGLEngine::items(cDrawImg* img) const
{
    QList<ItemInfo> out;
    if (const cGLDrawData* data = toDrawData(img)) {
        for (const cGLDrawItem& item : data->items)
            out.append(describe(item));
    }
    return out;
}

void cGLEngine::playScreen(cGLDrawData* data)
{
    // endUpdate has checked the type with dynamic_cast, which makes the static cast valid.
    auto* screen = static_cast<cDrawScreen*>(currentImage());
    if (screen->widget() != mHost.data() || !makeHostCurrent())
        return;
    for (auto& texture : mDeadTextures)
        texture->release(mGL);
    mDeadTextures.clear();
    const qreal ratio = mHost->devicePixelRatioF();
    const int w = mHost->width();
    const int h = mHost->height();
    QOpenGLFunctions_2_1* gl = mGL;
    // The viewport counts device pixels, the projection below widget units: at ratio 1.5 a widget
    // 800 wide gets a viewport of 1200 while items still use 0 to 800.
    gl->glViewport(0, 0, int(w * ratio), int(h * ratio));
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadIdentity();
    // Bottom is h and top is 0, so y grows downwards as in QRect.
    gl->glOrtho(0, w, h, 0, -9999, 9999);
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
    gl->glDisable(GL_DEPTH_TEST);
    gl->glEnable(GL_TEXTURE_2D);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->glColor4f(1, 1, 1, 1);
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<cGLDrawData*> path{data};
    play(data, path);
    gl->glFlush();
    // Inside the host's paint the frame goes out with it; otherwise the host is asked to paint.
    if (!mInHostPaint)
        mHost->update();
}

// Paints the items in list order, later ones over earlier ones. `path` holds the records being
// played, from the screen down to `data`, and has to be the same again on return.
void cGLEngine::play(cGLDrawData* data, std::vector<cGLDrawData*>& path)
{
    for (const cGLDrawItem& item : data->items) {
        if (item.kind != cGLDrawItem::Kind::Nested) {
            drawQuad(item);
            continue;
        }
        cGLDrawData* nested = item.nested;
        const QSize size = nested ? nested->size : QSize();
        // An image drawn into itself, directly or through others, is played once.
        if (!nested || size.width() < 1 || size.height() < 1 ||
            std::find(path.begin(), path.end(), nested) != path.end() || int(path.size()) >= kMaxNesting)
            continue;
        // The path counts the screen too, so with a limit of 24 at most 23 matrices are pushed at
        // once.
        mGL->glPushMatrix();
        // The scale applies first to a point, then the shift. An image 800 wide drawn at left 100
        // with width 400 is scaled by 0.5, so its x 200 lands at 100 + 100 = 200.
        mGL->glTranslated(item.destination.left(), item.destination.top(), 0);
        mGL->glScaled(double(item.destination.width()) / size.width(),
                      double(item.destination.height()) / size.height(), 1);
        path.push_back(nested);
        play(nested, path);
        path.pop_back();
        mGL->glPopMatrix();
    }
}

void cGLEngine::drawQuad(const cGLDrawItem& item)
{
    cGLTexture* texture = item.texture;
    if (!texture || !texture->bind(mGL))
        return;
    const ItemInfo info = describe(item);
    if (info.lineBlend)
        mLineBlend->use(float(info.texCoords.height() / std::max(1, item.destination.height())));
    const bool frame = texture->isHardwareFrame();
    if (frame) {
        texture->frame()->copyTo(nullptr);
        // Binds the item's texture again, so the quad samples it whatever copyTo left bound.
        // Blending is off for a frame, so its alpha has no effect.
        mGL->glBindTexture(GL_TEXTURE_2D, texture->name());
        mGL->glDisable(GL_BLEND);
    }
    const QRect& d = item.destination;
    const QRectF& t = info.texCoords;
    mGL->glBegin(GL_QUADS);
    mGL->glTexCoord2d(t.left(), t.top());
    mGL->glVertex2i(d.left(), d.top());
    mGL->glTexCoord2d(t.left() + t.width(), t.top());
    // right() and bottom() name the last pixel inside, while the quad needs the edge after it:
    // left 10 and width 5 give right 14, so the edge is 15.
    mGL->glVertex2i(d.right() + 1, d.top());
    mGL->glTexCoord2d(t.left() + t.width(), t.top() + t.height());
    mGL->glVertex2i(d.right() + 1, d.bottom() + 1);
    mGL->glTexCoord2d(t.left(), t.top() + t.height());
    mGL->glVertex2i(d.left(), d.bottom() + 1);
    mGL->glEnd();
    if (frame) {
        // Restores blending for the items that follow, since playScreen sets it only once per
        // frame.
        mGL->glEnable(GL_BLEND);
        mGL->glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }
    if (info.lineBlend)
        mLineBlend->stop();
}
