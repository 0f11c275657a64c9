/*
 * Fills a rectangle of a 32-bit pixel buffer in one pass, row by row, writing either the plain
 * edge colour or a mix with the centre colour.
 */
#include "render/image/gradientpixels.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Mixes the four channels separately: t runs from 0 (edge) to 256 (centre exactly). Edge 0, centre
// 255 and t 128 give 255 * 128 >> 8 = 127.
QRgb blend(QRgb edge, QRgb centre, int t)
{
    QRgb out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int e = int((edge >> shift) & 0xff);
        const int c = int((centre >> shift) & 0xff);
        const int v = e + (((c - e) * t) >> 8);
        out |= QRgb(v & 0xff) << shift;
    }
    return out;
}

} // namespace

void fillGradientPixels(uchar* bits, qsizetype bytesPerLine, const QSize& imageSize, const QRect& rect,
                        QRgb edge, QRgb centre)
{
    if (!bits || rect.right() < rect.left() || rect.bottom() < rect.top())
        return;
    const qint64 w = qint64(rect.right()) - rect.left() + 1;
    const qint64 h = qint64(rect.bottom()) - rect.top() + 1;
    // At least 1, as a rectangle one pixel wide or high would otherwise divide by zero below.
    const qint64 halfW = std::max<qint64>(w / 2, 1);
    const qint64 halfH = std::max<qint64>(h / 2, 1);
    // Offsets from the centre are those of the whole rectangle; only the visible rows and
    // columns are written.
    const int firstRow = std::max(rect.top(), 0);
    const int lastRow = std::min(rect.bottom(), imageSize.height() - 1);
    const int firstCol = std::max(rect.left(), 0);
    const int lastCol = std::min(rect.right(), imageSize.width() - 1);
    for (int y = firstRow; y <= lastRow; ++y) {
        const qint64 r = qint64(y) - rect.top();
        const qint64 dy = (h / 2) - h + r;
        auto* line = reinterpret_cast<QRgb*>(bits + qsizetype(y) * bytesPerLine);
        const bool dottedRow = (h - r) % 2 == 1;
        for (int x = firstCol; x <= lastCol; ++x) {
            const qint64 k = qint64(x) - rect.left();
            if (!dottedRow || (w - k) % 2 != 1) {
                line[x] = edge;
                continue;
            }
            const qint64 dx = (w / 2) - w + k;
            const qint64 a = std::abs(dx) * 256 / halfW;
            const qint64 b = std::abs(dy) * 256 / halfH;
            // An odd size starts more than half away from the centre: at height 5 the first row
            // has dy -3 and halfH 2, so b is 384 and t would be -128 without the clamp.
            const int t = int(std::clamp<qint64>(256 - std::max(a, b), 0, 256));
            line[x] = blend(edge, centre, t);
        }
    }
}
