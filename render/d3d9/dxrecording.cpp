// Recording: the drawing calls of the Direct3D engine become commands of the image being updated.
#include "render/d3d9/dxengine.h"

#include "platform/d3d9/d3dx9shader.h"
#include "platform/glyphmill/atlasformat.h"
#include "render/d3d9/dximgdata.h"
#include "render/fonts/drawfontmap.h"
#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"
#include "render/image/plaintextpicture.h"
#include "render/image/textplacement.h"

#include <algorithm>

namespace {

// QRect's right edge is left + width - 1, so a width of 0 puts right below left, while a width of
// 1 makes them equal and is not empty.
bool isEmpty(const QRect& r)
{
    return r.right() < r.left() || r.bottom() < r.top();
}

// The two standard-definition frame sizes whose fields are interleaved.
bool isInterlacedFrame(const QRect& sourceRect)
{
    return (sourceRect.width() == 704 || sourceRect.width() == 960) && sourceRect.height() == 576;
}

// A picture laid out as the textures take it: 32-bit pixels, alpha in the top byte.
QImage texturePicture(const QImage& picture)
{
    // RGB32 passes as it is: it has the same layout as ARGB32 with the top byte at 0xff, so it
    // draws opaque.
    if (picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32)
        return picture;
    return picture.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The cast is unchecked and relies on `appendImgData` being what fills the image's data. Null for
// a null image and for one without a record.
cDXImgData* cDXEngine::dataOf(const cDrawImg* img)
{
    return img ? static_cast<cDXImgData*>(img->data()) : nullptr;
}

// Creates the record on first use and lists the image in `mImages` at the same time, so that
// `destroyData`, which frees the record, can also purge commands that name a destroyed image.
cDXImgData* cDXEngine::appendImgData(cDrawImg* img)
{
    if (!img)
        return nullptr;
    if (!img->data()) {
        img->setData(new cDXImgData);
        mImages.push_back(img);
    }
    return dataOf(img);
}

// The innermost image begun receives the drawing calls.
cDrawImg* cDXEngine::currentImage() const
{
    return mUpdateStack.empty() ? nullptr : mUpdateStack.back();
}

bool cDXEngine::isUpdating(cDrawImg* img) const
{
    return std::find(mUpdateStack.begin(), mUpdateStack.end(), img) != mUpdateStack.end();
}

bool cDXEngine::isScreenUpdate() const
{
    return !mUpdateStack.empty() && mUpdateStack.front() == mUpdateStack.back() &&
           mUpdateStack.front() == mScreenImage;
}

// Guards the drawing calls. Once it returns true, `currentImage` has a record, because
// `beginUpdate` makes one before pushing the image, so callers use `dataOf` without a null check.
bool cDXEngine::recording()
{
    return isActive() && !mUpdateStack.empty();
}

std::vector<cDXCommand> cDXEngine::commandsOf(cDrawImg* img) const
{
    const cDXImgData* cd = dataOf(img);
    return cd ? cd->commands : std::vector<cDXCommand>{};
}

bool cDXEngine::beginUpdate(cDrawImg* img)
{
    if (!cDrawEngine::beginUpdate(img))
        return false;
    if (!mScreenImage && dynamic_cast<cDrawScreen*>(img)) {
        mScreenImage = img;
        // The screen's size is known only now.
        resize(img, img->size());
    }
    cDXImgData* cd = appendImgData(img);
    // Only an image not yet on the stack starts with an empty recording; beginning it again inside
    // its own update keeps what was drawn so far. The check must come before the push, which would
    // make it true for every image.
    if (!isUpdating(img))
        cd->commands.clear();
    mUpdateStack.push_back(img);
    return cd != nullptr;
}

bool cDXEngine::endUpdate(cDrawImg*)
{
    bool result = true;
    // Only the screen alone renders: an image begun inside the screen's update ends it unrendered.
    if (isActive() && mUpdateStack.size() == 1 && isScreenUpdate())
        result = renderFrame();
    // The whole stack goes, not just its top. After screen, image, end, nothing is being updated,
    // and drawing calls are ignored until the next `beginUpdate`.
    mUpdateStack.clear();
    return result;
}

void cDXEngine::releaseTexture(cDXImgData& cd)
{
    if (!cd.texture)
        return;
    // Off the list while the record is still alive: `destroyData` deletes it right after, and the
    // list would be left with a dangling pointer.
    removeAppControlledResource(&cd);
    cd.texture->Release();
    cd.texture = nullptr;
}

// The shader text stays, so `readyTexture` compiles the shader again when the record is next
// drawn.
void cDXEngine::releaseShader(cDXImgData& cd)
{
    if (cd.shader)
        cd.shader->Release();
    cd.shader = nullptr;
}

void cDXEngine::destroyData(cDrawImg* img)
{
    cDXImgData* cd = dataOf(img);
    if (!cd)
        return;
    try {
        releaseTexture(*cd);
        releaseShader(*cd);
        delete cd;
        img->setData(nullptr);
        // Has to come before the loop below: the image's data is already null, and the loop reads
        // the record of every listed image.
        mImages.erase(std::remove(mImages.begin(), mImages.end(), img), mImages.end());
        // Nothing may replay a destroyed image.
        for (cDrawImg* other : mImages) {
            auto& commands = dataOf(other)->commands;
            commands.erase(std::remove_if(commands.begin(), commands.end(),
                                          [img](const cDXCommand& c) { return c.source == img; }),
                           commands.end());
        }
        // Taken off the stack too, so that a drawing call after this cannot record into an image
        // without a record.
        mUpdateStack.erase(std::remove(mUpdateStack.begin(), mUpdateStack.end(), img), mUpdateStack.end());
        // Lets the next `cDrawScreen` that begins an update become the screen.
        if (mScreenImage == img)
            mScreenImage = nullptr;
    } catch (...) {
    }
}

// A record is listed once even if its texture is made again, so its texture is released once.
void cDXEngine::addAppControlledResource(cDXImgData* cd)
{
    if (std::find(mAppControlled.begin(), mAppControlled.end(), cd) == mAppControlled.end())
        mAppControlled.push_back(cd);
}

void cDXEngine::removeAppControlledResource(cDXImgData* cd)
{
    mAppControlled.erase(std::remove(mAppControlled.begin(), mAppControlled.end(), cd), mAppControlled.end());
}

// Drops the hardware frames' textures but keeps their records, so `readyTexture` can make them
// again from the frame. It releases them directly, since `releaseTexture` would erase from the
// list while it is being walked.
void cDXEngine::releaseAllAppControlledResource()
{
    for (cDXImgData* cd : mAppControlled) {
        if (cd->texture)
            cd->texture->Release();
        cd->texture = nullptr;
    }
    mAppControlled.clear();
}

// One 1 by 1 image per colour, kept for reuse. The key includes alpha, so opaque red and
// half-transparent red get separate images.
cDrawImg* cDXEngine::lookupColorTex(const QColor& colour)
{
    const QRgb key = colour.rgba();
    if (cDrawImg* img = mColorImages.value(key))
        return img;
    auto* img = new cDrawImg(this);
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.setPixel(0, 0, key);
    img->resize(1, 1);
    appendImgData(img)->picture = pixel;
    mColorImages.insert(key, img);
    return img;
}

// Copies of one QImage share the cache key, so font maps attached to the same atlas use a single
// texture.
cDrawImg* cDXEngine::lookupFontImage(const QImage& atlas)
{
    // By the picture's key rather than its address: an atlas freed and another made in its place
    // must not find the old one.
    const qint64 key = atlas.cacheKey();
    if (cDrawImg* img = mAtlasImages.value(key))
        return img;
    auto* img = new cDrawImg(this);
    img->resize(atlas.size());
    appendImgData(img)->picture = texturePicture(atlas);
    mAtlasImages.insert(key, img);
    return img;
}

// Makes a picture or a frame the current image's own content. Exactly one of the two is set; the
// other is cleared, since `readyTexture` and `pictureSize` prefer the frame whenever there is one.
void cDXEngine::setPicture(const QRect& dst, const QRect& srcRect, const QImage& picture,
                           const cHardwareFramePtr& frame)
{
    cDrawImg* target = currentImage();
    cDXImgData* cd = dataOf(target);
    // The new picture replaces what was recorded in this update before it; later calls are drawn
    // over it.
    cd->commands.clear();
    // A texture of another size, or of the other kind (frames live in the default pool), goes.
    const QSize size = frame ? frame->size() : picture.size();
    // Compared before the new picture is stored, because `pictureSize` still has to give the old
    // size. Frames of equal size in a row keep their texture and only refill it.
    if (cd->texture && (size != cd->pictureSize() || bool(frame) != bool(cd->frame)))
        releaseTexture(*cd);
    cd->picture = picture;
    cd->frame = frame;
    cd->dirty = true;
    // Pictures drawn up to 32 pixels high are blended with what lies below; from 33 on they
    // overwrite it.
    cd->blend = dst.height() <= 32;
    // Naming the image as its own source is how `prepareImage` knows that this is the image's
    // picture rather than another image to expand.
    cd->commands.push_back({target, QRectF(srcRect), QRectF(dst)});
    // The filter follows each picture: a frame of another size after an interlaced one is drawn
    // plain again.
    const QString shader = isInterlacedFrame(srcRect) ? QString::fromLatin1(kDeinterlacePixelProgram) : QString();
    // An unchanged filter keeps its compiled shader, so a running video is not compiled again with
    // every frame.
    if (shader != cd->shaderText) {
        cd->shaderText = shader;
        releaseShader(*cd);
    }
}

void cDXEngine::drawImage(const QRect& dst, const QImage& src, const QRect& srcRect)
{
    if (!recording() || src.isNull() || dst.width() < 1 || dst.height() < 1 || srcRect.width() < 1 ||
        srcRect.height() < 1)
        return;
    // Converted here because `readyTexture` copies four bytes a pixel without looking at the
    // format.
    setPicture(dst, srcRect, texturePicture(src), nullptr);
}

void cDXEngine::drawHardwareFrame(const QRect& dst, const cHardwareFramePtr& frame, const QRect& srcRect)
{
    if (!recording() || !frame || frame->size().isEmpty() || dst.width() < 1 || dst.height() < 1 ||
        srcRect.width() < 1 || srcRect.height() < 1)
        return;
    setPicture(dst, srcRect, QImage(), frame);
}

void cDXEngine::drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect)
{
    if (!recording() || dst.width() <= 0 || dst.height() <= 0 || srcRect.width() <= 0 || srcRect.height() <= 0)
        return;
    // Keeps a pointer, not a copy: what `src` holds when the screen is rendered is what appears.
    // No record is made for it here, and `prepareImage` skips a source that has none by then.
    dataOf(currentImage())->commands.push_back({&src, QRectF(srcRect), QRectF(dst)});
}

void cDXEngine::fillRect(const QRect& rect, const QColor& colour)
{
    if (!recording() || isEmpty(rect))
        return;
    // Every vertex samples the colour's single pixel.
    dataOf(currentImage())->commands.push_back({lookupColorTex(colour), QRectF(0, 0, 0, 0), QRectF(rect)});
}

// Four strips one pixel thick, all inside the rectangle: for (10, 10) sized 5 by 4, the right
// strip is at x 14 and the bottom one at y 13.
void cDXEngine::drawRect(const QRect& rect, const QColor& colour)
{
    if (!recording() || isEmpty(rect))
        return;
    fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colour);
    fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), colour);
    fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colour);
    fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), colour);
}

void cDXEngine::drawGradient(const QRect& rect, const QColor&, const QColor& centre)
{
    if (!recording() || isEmpty(rect))
        return;
    cDrawImg* target = currentImage();
    cDXImgData* cd = dataOf(target);
    // An image that has no valid size yet reports negative sides; they are raised to 0, which
    // gives a null picture that is never made into a texture.
    QImage picture(target->size().expandedTo(QSize(0, 0)), QImage::Format_ARGB32);
    picture.fill(centre.rgba());
    // Dropped without comparing sizes, so the texture is always made to fit the new picture.
    releaseTexture(*cd);
    releaseShader(*cd);
    cd->picture = picture;
    cd->frame = nullptr;
    cd->dirty = true;
    cd->shaderText = QString::fromLatin1(kGradientDotsPixelProgram);
    // Added to the recording rather than replacing it, unlike `setPicture`: what was drawn earlier
    // stays underneath.
    cd->commands.push_back({target, QRectF(picture.rect()), QRectF(rect)});
}

// Goes over the text twice: first to measure it, so that `textOrigin` can align it in the
// rectangle, then to record one command per letter. Both passes must advance by the same letter
// width plus border, or aligned text would be off.
void cDXEngine::drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap)
{
    if (!recording() || isEmpty(rect))
        return;
    if (!fontMap.isLoaded()) {
        drawPlainText(rect, flags, text, fontMap);
        return;
    }
    const QByteArray bytes = glyphatlas::atlasBytes(text);
    const int border = fontMap.border();
    int width = 0;
    int height = 0;
    for (const char byte : bytes) {
        // Through uchar because char may be signed: byte 0xE4 would otherwise become a negative
        // value.
        const QRect& letter = fontMap.LetterRect(uchar(byte));
        width += letter.width() + border;
        height = std::max(height, letter.height());
    }
    const QPoint origin = textOrigin(rect, flags, QSize(width, height));
    cDrawImg* atlas = lookupFontImage(fontMap.image());
    auto& commands = dataOf(currentImage())->commands;
    int pen = origin.x();
    for (const char byte : bytes) {
        const QRect& letter = fontMap.LetterRect(uchar(byte));
        // The cut takes in the margin around the letter. With a border of 2, a letter at (20, 30)
        // sized 8 by 12 is cut from (18, 28) at 16 by 20, while the pen moves on by 10, so
        // neighbours overlap by 6 pixels and depend on blending.
        const QRect source(letter.left() - border, letter.top() - border, letter.width() + 4 * border,
                           letter.height() + 4 * border);
        commands.push_back({atlas, QRectF(source), QRectF(QRect(QPoint(pen, origin.y()), source.size()))});
        pen += letter.width() + border;
    }
}

void cDXEngine::drawPlainText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap)
{
    // The position is left out, so the same text elsewhere reuses its picture. The text is filled
    // in last: a percent sign in it is not taken for a placeholder, and a bar in it cannot shift
    // the other fields.
    const QString key = QStringLiteral("%1|%2|%3x%4|%5")
                            .arg(fontMap.fontInfo().text)
                            .arg(flags & 0xff)
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(text);
    cDrawImg* img = mTextImages.value(key);
    if (!img) {
        const QImage picture = plainTextPicture(rect, flags, text, fontMap, QSize(4096, 4096));
        if (picture.isNull())
            return;
        img = new cDrawImg(this);
        img->resize(picture.size());
        appendImgData(img)->picture = picture;
        mTextImages.insert(key, img);
        mTextOrder.push_back(key);
        // The 257th picture pushes out the one made first, however recently it was drawn. The new
        // one is at the back, so it is never the one deleted.
        if (mTextOrder.size() > size_t(kMaxTextImages)) {
            // Its destruction takes it out of every recording as well.
            delete mTextImages.take(mTextOrder.front());
            mTextOrder.pop_front();
        }
    }
    dataOf(currentImage())->commands.push_back(
        {img, QRectF(QPointF(0, 0), QSizeF(img->size())), QRectF(QRect(rect.topLeft(), img->size()))});
}
