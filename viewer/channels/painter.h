#pragma once

#include "viewer/ovfront_export.h"
#include "render/image/drawimg.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class cDrawFontMap;
class cDrawPainterMarkup;
class DspChannel;

// Draws one display channel into its window's area of the page image. Painters live in the GUI
// thread and read channel data only through the channels' cross-thread operations.
class OVFRONT_EXPORT Painter : public QObject
{
    Q_OBJECT

public:
    // One line of text rendered once and drawn again and again.
    struct textCache
    {
        cDrawImg image;      // the text on a transparent background
        int alignment = 1;   // 1 left, 2 right, 4 centred
        int placement = 0;   // the strip stack of cDrawPainterMarkup::allocateFrom
        int rowHeight = 0;   // the strip's height, and the image's after a resize
        QString text;        // the text last rendered
        bool enabled = true; // a disabled cache is neither rendered nor drawn
    };

    Painter();
    ~Painter() override;

    virtual DspChannel* channel() const;
    // Follows the channel until it is destroyed; null unlinks.
    virtual void setChannel(DspChannel* channel);
    // Builds what the next draw needs; called before every repaint.
    virtual void prepare();
    virtual void draw(cDrawImg* target) = 0;
    // Re-reads the painter's settings.
    virtual void reconfig();
    virtual QRect geometry() const;
    virtual void setGeometry(const QRect& geometry);

protected:
    // Renders `text` into the cache unless it is there already.
    void drawText(textCache& cache, const QString& text, cDrawFontMap* fontMap);
    // Places the cache on a strip of the painter's area.
    void drawCache(textCache& cache, cDrawPainterMarkup& markup, cDrawImg* target);

private slots:
    void onChannelDestroyed();

private:
    DspChannel* mChannel = nullptr;
    QRect mGeometry;
};
