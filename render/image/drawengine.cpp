/*
 * Default behaviour for drawing engines: the base remembers which image is being updated, from
 * `beginUpdate` to `endUpdate`, and leaves the optional operations empty.
 */
#include "render/image/drawengine.h"

#include "render/image/drawimg.h"

cDrawEngine::cDrawEngine() : QObject(nullptr) {}

bool cDrawEngine::init(QWidget*)
{
    return true;
}

cDrawImg* cDrawEngine::currentImage() const
{
    return mCurrentImage;
}

bool cDrawEngine::beginUpdate(cDrawImg* img)
{
    if (!img)
        return false;
    mCurrentImage = img;
    // Runs at every begin, even when the size is unchanged.
    resize(img, img->size());
    return true;
}

bool cDrawEngine::endUpdate(cDrawImg*)
{
    mCurrentImage = nullptr;
    return true;
}

bool cDrawEngine::isActive()
{
    return mCurrentImage != nullptr;
}

void cDrawEngine::destroyData(cDrawImg*) {}

void cDrawEngine::resize(cDrawImg*, const QSize&) {}

void cDrawEngine::drawHardwareFrame(const QRect&, const cHardwareFramePtr&, const QRect&) {}
