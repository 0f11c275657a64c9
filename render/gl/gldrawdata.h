#pragma once

#include "render/gl/gltexture.h"

#include <QRect>
#include <QSize>

#include <list>
#include <memory>

class cDrawImg;

// One recorded drawing step of an image: a piece of a picture or of an atlas letter, or a whole
// other image fitted into the destination.
struct cGLDrawItem
{
    enum class Kind { Picture, Nested, Letter };

    Kind kind = Kind::Picture;
    QRect source;
    QRect destination;
    std::unique_ptr<cGLTexture> ownTexture; // a picture item's
    cGLTexture* texture = nullptr;          // own or an atlas's; null for a nested image
    struct cGLDrawData* nested = nullptr;   // a nested image item's source record
    const cDrawImg* image = nullptr;        // that source, to be named only, never reached
    bool used = false;
};

// The OpenGL engine's record of an image: its drawing steps, this update's in call order after
// the ones left over from the last update.
struct cGLDrawData
{
    std::list<cGLDrawItem> items;
    QSize size; // the image's, which nested drawing fits into the destination
};
