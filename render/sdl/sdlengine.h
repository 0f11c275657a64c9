#pragma once

#include "render/image/drawengine.h"

#include <QPointer>

struct SDL_Surface;
class cDrawScreen;

// The engine that draws with SDL software surfaces: every image is a 32-bit surface and drawing
// is immediate (blits, fills, pixel writes). A screen's surface is shown in its widget with
// QPainter during the widget's paint event. SDL's event queue is pumped into the host widget by a
// QSDLEventsHandler.
class DRAWENGINE_EXPORT cSDLEngine : public cDrawEngine
{
    Q_OBJECT

public:
    cSDLEngine();
    ~cSDLEngine() override;

    bool init(QWidget* host) override;
    bool isActive() override;
    bool beginUpdate(cDrawImg* img) override;
    bool endUpdate(cDrawImg* img) override;
    void resize(cDrawImg* img, const QSize& size) override;
    void destroyData(cDrawImg* img) override;
    void drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect) override;
    void drawImage(const QRect& dst, const QImage& src, const QRect& srcRect) override;
    void fillRect(const QRect& rect, const QColor& colour) override;
    void drawRect(const QRect& rect, const QColor& colour) override;
    void drawGradient(const QRect& rect, const QColor& edge, const QColor& centre) override;
    void drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap) override;

    static SDL_Surface* surfaceFromData(cDrawImg* img);
    // A copy of the image's surface: ARGB32 off screen, RGB32 for a screen; null without one.
    static QImage imageOf(cDrawImg* img);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool initialised() const;
    void present(cDrawScreen* screen);
    void paintScreen(QWidget* widget);
    void forgetSurface(SDL_Surface* surface);
    void blitPicture(const QRect& dst, const QImage& picture, const QRect& srcRect);

    bool mInitialised = false;
    // The surface of the screen last finished and its widget, shown whenever the widget paints
    // (kept apart from the screen, which may go while another engine is current); and the
    // widget now painting.
    SDL_Surface* mShownSurface = nullptr;
    QPointer<QWidget> mShownWidget;
    QPointer<QWidget> mPaintingWidget;
    bool mPresentedInPaint = false;
};
