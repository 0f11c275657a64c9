/*
 * Blends each line of a 576-line, 32-bit picture with its two neighbours into a new image and
 * emits it; pictures of another height or depth are emitted as they came.
 */
#include "apps/export/vrctoavi/deinterlacer.h"

namespace vrcexport {

void cDeinterlacer::append(const QImage& picture)
{
    constexpr int kPalHeight = 576;
    if (picture.height() != kPalHeight || picture.depth() != 32) {
        emit onFrame(picture);
        return;
    }
    QImage out(picture.size(), picture.format());
    const qsizetype bytes = qsizetype(picture.width()) * 4;
    for (int y = 0; y < kPalHeight; ++y) {
        // The first and last lines stand in for their missing neighbour.
        const uchar* above = picture.constScanLine(y > 0 ? y - 1 : 0);
        const uchar* line = picture.constScanLine(y);
        const uchar* below = picture.constScanLine(y < kPalHeight - 1 ? y + 1 : y);
        uchar* o = out.scanLine(y);
        // The weights add up to 4, so the shift keeps the result within a byte: 100, 200 and 100
        // give 600 >> 2 = 150.
        for (qsizetype i = 0; i < bytes; ++i)
            o[i] = uchar((above[i] + 2 * line[i] + below[i]) >> 2);
    }
    emit onFrame(out);
}

} // namespace vrcexport
