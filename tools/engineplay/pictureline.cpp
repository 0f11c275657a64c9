/*
 * Builds the text line for one delivered picture, with an optional MD5 that depends on the pixels
 * and not on how the image is stored in memory.
 */
#include "tools/engineplay/pictureline.h"

#include <QCryptographicHash>

QByteArray pictureMd5(const QImage& image)
{
    // ARGB32 and RGB32 hold B, G, R, A (0xff for RGB32) in memory on a little-endian machine.
    const QImage bgra = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Rows are hashed one by one because an image's line stride can exceed its pixels; a width of
    // 1920 contributes 7680 bytes per row.
    const qsizetype rowBytes = qsizetype(bgra.width()) * 4;
    for (int y = 0; y < bgra.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(bgra.constScanLine(y)), rowBytes));
    return hash.result().toHex();
}

QByteArray pictureLine(uint32_t channel, int64_t timeMs, const QImage& image, bool withMd5)
{
    QByteArray line = "frame ch=" + QByteArray::number(channel) + " t=" + QByteArray::number(timeMs) +
                      " w=" + QByteArray::number(image.width()) + " h=" + QByteArray::number(image.height());
    if (withMd5)
        line += " md5=" + pictureMd5(image);
    return line + '\n';
}
