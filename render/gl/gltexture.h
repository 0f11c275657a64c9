#pragma once

#include "render/image/hardwareframe.h"

#include <QImage>
#include <QSize>

class QOpenGLFunctions_2_1;

// A texture of the OpenGL engine and the picture or hardware frame it shows. Pictures go into
// power-of-two textures; a hardware frame's texture is the frame's size and is filled by the
// frame itself each time it is drawn. The picture is uploaded when the texture is next bound.
class cGLTexture
{
public:
    ~cGLTexture();

    // Takes `picture` (shared) for the next bind: any format, 32-bit ones are taken as they are.
    void setPicture(const QImage& picture);
    void setFrame(const cHardwareFramePtr& frame);

    // Binds the texture in the current context, creating and uploading what is new (a hardware
    // frame's texture gets storage of the frame's size, which the frame fills); false when
    // the texture cannot exist there (no picture, or larger than the context allows).
    bool bind(QOpenGLFunctions_2_1* gl);
    // Deletes the texture name in the current context; `contextGone` only forgets it.
    void release(QOpenGLFunctions_2_1* gl, bool contextGone = false);

    bool isHardwareFrame() const { return bool(mFrame); }
    const cHardwareFramePtr& frame() const { return mFrame; }
    QSize pictureSize() const { return mPictureSize; }
    QSize textureSize() const { return mTextureSize; }
    double reciprocalWidth() const { return mTextureSize.width() > 0 ? 1.0 / mTextureSize.width() : 0; }
    double reciprocalHeight() const { return mTextureSize.height() > 0 ? 1.0 / mTextureSize.height() : 0; }
    bool hasAlpha() const { return mAlpha; }
    unsigned name() const { return mName; }

    // The smallest power of two not below `n` (n >= 1).
    static int textureSide(int n);

private:
    QImage mPicture;
    QImage mSource; // as given, held so that its key stays its own
    qint64 mSourceKey = 0;
    cHardwareFramePtr mFrame;
    QSize mPictureSize{-1, -1};
    QSize mTextureSize{-1, -1};
    unsigned mName = 0;
    bool mAlpha = false;
    bool mNeedsStorage = false;
    bool mNeedsUpload = false;
};
