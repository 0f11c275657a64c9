#include "render/gl/gltexture.h"

#include <QOpenGLFunctions_2_1>

#include <vector>

cGLTexture::~cGLTexture() = default;

int cGLTexture::textureSide(int n)
{
    int side = 1;
    while (side < n && side < (1 << 30))
        side <<= 1;
    return side;
}

void cGLTexture::setPicture(const QImage& picture)
{
    const bool wasFrame = bool(mFrame);
    // The same picture again (its key changes with any change of its pixels) is already there.
    if (!wasFrame && !picture.isNull() && picture.cacheKey() == mSourceKey && !mPicture.isNull())
        return;
    mSourceKey = picture.cacheKey();
    mSource = picture;
    mFrame.reset();
    // Every picture reaches the texture as 32-bit ARGB: a 1-bit picture is an ordinary one.
    const bool direct = picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32;
    mPicture = direct ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    mPictureSize = mPicture.size();
    mAlpha = mPicture.hasAlphaChannel();
    if (mPicture.isNull())
        return;
    if (wasFrame || mTextureSize.width() < mPictureSize.width() || mTextureSize.height() < mPictureSize.height()) {
        mTextureSize = QSize(textureSide(mPictureSize.width()), textureSide(mPictureSize.height()));
        mNeedsStorage = true;
    }
    mNeedsUpload = true;
}

void cGLTexture::setFrame(const cHardwareFramePtr& frame)
{
    const bool wasFrame = bool(mFrame);
    mPicture = QImage();
    mSource = QImage();
    mSourceKey = 0;
    mFrame = frame;
    mPictureSize = frame ? frame->size() : QSize(-1, -1);
    mAlpha = false;
    mNeedsUpload = false;
    // The frame copies itself into a texture of exactly its own size.
    if (!wasFrame || mTextureSize != mPictureSize) {
        mTextureSize = mPictureSize;
        mNeedsStorage = true;
    }
}

bool cGLTexture::bind(QOpenGLFunctions_2_1* gl)
{
    if (mTextureSize.width() < 1 || mTextureSize.height() < 1)
        return false;
    if (mNeedsStorage || !mName) {
        GLint maxSide = 0;
        gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
        if (mTextureSize.width() > maxSide || mTextureSize.height() > maxSide)
            return false;
        if (mName)
            gl->glDeleteTextures(1, &mName);
        gl->glGenTextures(1, &mName);
        gl->glBindTexture(GL_TEXTURE_2D, mName);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The room beyond a picture is transparent: filtering at its edges and letters reaching
        // past their cell sample nothing left over in the memory.
        const bool spare = !mFrame && mTextureSize != mPictureSize;
        const std::vector<quint32> clear(spare ? size_t(mTextureSize.width()) * mTextureSize.height() : 0, 0);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mTextureSize.width(), mTextureSize.height(), 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, spare ? clear.data() : nullptr);
        mNeedsStorage = false;
        mNeedsUpload = !mFrame;
    } else {
        gl->glBindTexture(GL_TEXTURE_2D, mName);
    }
    if (mNeedsUpload && !mPicture.isNull()) {
        // A picture without alpha is shown opaque whatever its top bytes hold.
        const QImage pixels = mAlpha ? mPicture : mPicture.convertToFormat(QImage::Format_ARGB32);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, int(pixels.bytesPerLine() / 4));
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.width(), pixels.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                            pixels.constBits());
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        mNeedsUpload = false;
    }
    return true;
}

void cGLTexture::release(QOpenGLFunctions_2_1* gl, bool contextGone)
{
    if (mName && gl && !contextGone)
        gl->glDeleteTextures(1, &mName);
    mName = 0;
    mNeedsStorage = true;
    mNeedsUpload = !mPicture.isNull();
}
