#pragma once

#include "render/drawengine_export.h"
#include "render/image/hardwareframe.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QVariant>

class cDrawImg;
class cDrawFontMap;
class QWidget;

// A drawing engine: carries out the drawing operations of the images into the image it is
// currently updating. One engine is current for the whole process (cDrawImg::switchEngine).
class DRAWENGINE_EXPORT cDrawEngine : public QObject
{
    Q_OBJECT

public:
    virtual bool init(QWidget* host);
    virtual cDrawImg* currentImage() const;
    // Makes `img` current and lets the engine size its data to the image; false for null.
    virtual bool beginUpdate(cDrawImg* img);
    // Ends the update of whatever image is current.
    virtual bool endUpdate(cDrawImg* img);
    virtual bool isActive();
    virtual void destroyData(cDrawImg* img);
    virtual void resize(cDrawImg* img, const QSize& size);
    virtual void drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect) = 0;
    virtual void drawImage(const QRect& dst, const QImage& src, const QRect& srcRect) = 0;
    virtual void fillRect(const QRect& rect, const QColor& colour) = 0;
    virtual void drawRect(const QRect& rect, const QColor& colour) = 0;
    virtual void drawGradient(const QRect& rect, const QColor& edge, const QColor& centre) = 0;
    virtual void drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap) = 0;
    // A frame left in device memory; engines that cannot take one draw nothing.
    virtual void drawHardwareFrame(const QRect& dst, const cHardwareFramePtr& frame, const QRect& srcRect);

signals:
    // A hardware engine hands its device context to the engine controller from `init`.
    void sigAccelerateMe(const QVariant& context);

protected:
    cDrawEngine();

private:
    cDrawImg* mCurrentImage = nullptr;
};
