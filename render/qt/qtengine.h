#pragma once

#include "render/image/drawengine.h"

#include <memory>

class QPainter;

// The engine that paints with QPainter: onto the host widget for a screen (only while the widget
// paints itself), into a 32-bit ARGB picture for every other image.
class DRAWENGINE_EXPORT cQTEngine : public cDrawEngine
{
    Q_OBJECT

public:
    cQTEngine();
    ~cQTEngine() override;

    bool init(QWidget* host) override;
    bool beginUpdate(cDrawImg* img) override;
    bool endUpdate(cDrawImg* img) override;
    bool isActive() override;
    void destroyData(cDrawImg* img) override;
    void resize(cDrawImg* img, const QSize& size) override;
    void drawImage(const QRect& dst, cDrawImg& src, const QRect& srcRect) override;
    void drawImage(const QRect& dst, const QImage& src, const QRect& srcRect) override;
    void fillRect(const QRect& rect, const QColor& colour) override;
    void drawRect(const QRect& rect, const QColor& colour) override;
    void drawGradient(const QRect& rect, const QColor& edge, const QColor& centre) override;
    void drawText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap) override;

    // The image's picture (shared, not copied); null for a screen or an image never sized.
    QImage QImagefromDrawImage(cDrawImg* img);

private:
    // The off-screen picture of `img`, null for a screen or when there is none.
    static QImage* pictureOf(cDrawImg* img);
    void drawPlainText(const QRect& rect, int flags, const QString& text, const cDrawFontMap& fontMap);

    std::unique_ptr<QPainter> mPainter;
};
