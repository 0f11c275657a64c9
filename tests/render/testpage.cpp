/*
 * Paints a fixed two-by-two page of windows through cDrawImg, so that different engines can be
 * given the same content. An off-screen panel is completed first; then one update of the target
 * draws the stretched colour bars or the panel, the outlines, the captions and a square on top.
 * The target is left alone if its update cannot begin.
 */
#include "tests/render/testpage.h"

#include "render/fonts/drawfontmap.h"
#include "render/image/drawimg.h"
#include "render/image/drawpaintermarkup.h"

#include <QPainter>

namespace {

// Each bar is one pixel wider than its share, so that rounding leaves no gap, and the next bar
// paints over the excess: at width 352 the bars start every 44 pixels and are 45 wide.
QImage colourBars(int w, int h)
{
    QImage frame(w, h, QImage::Format_RGB32);
    QPainter p(&frame);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRect(i * w / 8, 0, w / 8 + 1, h * 2 / 3), bars[i]);
    p.fillRect(QRect(0, h * 2 / 3, w, h - h * 2 / 3), QColor(40, 40, 48));
    p.fillRect(QRect(w / 4, h * 3 / 4, w / 2, h / 8), QColor(200, 120, 40));
    return frame;
}

} // namespace

void drawEnginePage(cDrawImg& screen, const QSize& size)
{
    const QImage frame = colourBars(352, 288);
    const cDrawFontMap big(cFontInfo(QStringLiteral("Tahoma"), 23, -1, 2, QColor(0xff, 0, 0), Qt::black));
    const cDrawFontMap system(cFontInfo(QStringLiteral("System"), 10, 75, 1, QColor(0xff, 0xff, 0), Qt::black));
    const int w = size.width() / 2;
    const int h = size.height() / 2;

    cDrawImg panel;
    panel.resize(w - 2, h - 2);
    if (panel.beginUpdate()) {
        panel.drawGradient(panel.rect(), QColor(0, 0, 64), QColor(160, 200, 255));
        panel.drawText(panel.rect().adjusted(8, 8, -8, -8), Qt::AlignHCenter | Qt::AlignVCenter,
                       QStringLiteral("Панорама"), big);
        panel.endUpdate();
    }

    if (!screen.beginUpdate())
        return;
    for (int i = 0; i < 4; ++i) {
        // The index runs row by row: 3 gives column 1, row 1, at (w, h). Windows are 2 pixels
        // smaller than their cell, which leaves a gap between them.
        const QRect window(QPoint((i % 2) * w, (i / 2) * h), QSize(w - 2, h - 2));
        if (i == 3)
            screen.drawImage(window, panel);
        else
            screen.drawImage(window, frame, frame.rect());
        screen.drawRect(window, i == 0 ? QColor(Qt::yellow) : QColor(Qt::darkGray));
        cDrawPainterMarkup markup(window);
        for (int stack = 0; stack < 6; ++stack)
            markup.allocateFrom(stack, 8);
        screen.drawText(markup.allocateFrom(0, 28), Qt::AlignLeft, QStringLiteral("Камера %1").arg(i + 1), big);
        screen.drawText(markup.allocateFrom(3, 16), Qt::AlignRight, QStringLiteral("17.12.2026 20:15:0%1").arg(i),
                        system);
    }
    // Centred on (w, h), where the four cells meet, and drawn last so that it covers a corner of
    // every window.
    screen.fillRect(QRect(w - 20, h - 20, 40, 40), QColor(0, 160, 0));
    screen.endUpdate();
}
