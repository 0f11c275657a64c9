/*
 * Forwards an image's operations to a drawing engine, looked up anew at each call. Between
 * `beginUpdate` and `endUpdate` the engine holds the target image; the drawing calls do not pass
 * `this`, so they land in whichever image the engine is updating. With no engine, drawing does
 * nothing.
 */
#include "render/image/drawimg.h"

#include "render/image/drawengine.h"

cDrawEngine* cDrawImg::mCurrentEngine = nullptr;

cDrawImg::cDrawImg(cDrawEngine* engine) : mEngine(engine) {}

cDrawImg::~cDrawImg()
{
    // The engine is told while the data pointer is still readable, so it can free what it keeps
    // for this image.
    if (cDrawEngine* engine = currentEngine())
        engine->destroyData(this);
}

cDrawEngine* cDrawImg::switchEngine(cDrawEngine* engine)
{
    if (!engine)
        return nullptr;
    cDrawEngine* previous = mCurrentEngine;
    mCurrentEngine = engine;
    return previous;
}

cDrawEngine* cDrawImg::currentEngine() const
{
    return mEngine ? mEngine : mCurrentEngine;
}

void cDrawImg::resize(const QSize& size)
{
    // The engine is called before the new size is stored, so inside this call `size()` still gives
    // the old one.
    if (cDrawEngine* engine = currentEngine())
        engine->resize(this, size);
    mWidth = size.width();
    mHeight = size.height();
}

bool cDrawImg::beginUpdate()
{
    cDrawEngine* engine = currentEngine();
    // False without an engine as well as when the engine refuses.
    return engine && engine->beginUpdate(this);
}

bool cDrawImg::endUpdate()
{
    cDrawEngine* engine = currentEngine();
    return engine && engine->endUpdate(this);
}

void cDrawImg::update() {}

void cDrawImg::drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect)
{
    if (cDrawEngine* engine = currentEngine())
        engine->drawImage(dst, src, srcRect);
}

void cDrawImg::drawImage(const QRect& dst, const QImage& src, const QRect& srcRect)
{
    if (cDrawEngine* engine = currentEngine())
        engine->drawImage(dst, src, srcRect);
}

void cDrawImg::drawImage(const QRect& dst, cDrawImg& src)
{
    // For a 10 x 5 image the source runs from (0, 0) to (9, 4), inclusive.
    if (cDrawEngine* engine = currentEngine())
        engine->drawImage(dst, src, src.rect());
}

void cDrawImg::drawImage(const QRect& dst, const cHardwareFramePtr& frame, const QRect& srcRect)
{
    // A null frame stops here and does not reach the engine.
    if (cDrawEngine* engine = currentEngine(); engine && frame)
        engine->drawHardwareFrame(dst, frame, srcRect);
}

void cDrawImg::fillRect(const QRect& rect, const QColor& colour)
{
    if (cDrawEngine* engine = currentEngine())
        engine->fillRect(rect, colour);
}

void cDrawImg::drawRect(const QRect& rect, const QColor& colour)
{
    if (cDrawEngine* engine = currentEngine())
        engine->drawRect(rect, colour);
}

void cDrawImg::drawGradient(const QRect& rect, const QColor& edge, const QColor& centre)
{
    if (cDrawEngine* engine = currentEngine())
        engine->drawGradient(rect, edge, centre);
}

void cDrawImg::drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap)
{
    if (cDrawEngine* engine = currentEngine())
        engine->drawText(rect, flags, text, fontMap);
}
