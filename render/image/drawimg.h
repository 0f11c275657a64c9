#pragma once

#include "render/drawengine_export.h"
#include "render/image/hardwareframe.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class cDrawEngine;
class cDrawFontMap;

// An engine-independent image: every operation is carried out by a drawing engine, the image's
// own or else the engine current at the moment of the call. The engine keeps its own object for
// the image (a picture, texture or surface) in the image's back-end data.
class DRAWENGINE_EXPORT cDrawImg
{
public:
    explicit cDrawImg(cDrawEngine* engine = nullptr);
    virtual ~cDrawImg();

    cDrawImg(const cDrawImg&) = delete;
    cDrawImg& operator=(const cDrawImg&) = delete;

    virtual void resize(const QSize& size);
    virtual bool beginUpdate();
    virtual bool endUpdate();
    virtual void update();
    virtual void drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect);
    virtual void drawImage(const QRect& dst, const QImage& src, const QRect& srcRect);
    virtual void fillRect(const QRect& rect, const QColor& colour);
    virtual void drawRect(const QRect& rect, const QColor& colour);
    virtual void drawGradient(const QRect& rect, const QColor& edge, const QColor& centre);
    virtual void drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap);

    void resize(int w, int h) { resize(QSize(w, h)); }
    // The whole of `src`.
    void drawImage(const QRect& dst, cDrawImg& src);
    void drawImage(const QRect& dst, const cHardwareFramePtr& frame, const QRect& srcRect);

    // Makes `engine` the process-wide current engine and returns the one it replaces; null
    // changes nothing and returns null.
    static cDrawEngine* switchEngine(cDrawEngine* engine);
    cDrawEngine* currentEngine() const;

    QRect rect() const { return QRect(QPoint(0, 0), QPoint(mWidth - 1, mHeight - 1)); }
    QSize size() const { return QSize(mWidth, mHeight); }

    void* data() const { return mData; }
    void setData(void* data) { mData = data; }

private:
    void* mData = nullptr;
    cDrawEngine* mEngine = nullptr;
    int mWidth = -1;
    int mHeight = -1;

    static cDrawEngine* mCurrentEngine;
};
