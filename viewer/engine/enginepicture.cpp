#include "viewer/engine/enginepicture.h"

#include "bricks/messages/catalogue/blocks.h"

namespace {

void dropBlock(void* info)
{
    delete static_cast<cMemBlock*>(info);
}

// Pictures beyond this size are not taken (a broken head could claim any).
constexpr uint32_t kMaxSide = 16384;

} // namespace

QImage pictureImage(const cMemBlock& block, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return QImage();
    };
    if (block.GetType() != mk::kRawVideo && block.GetType() != mk::kRawPreview)
        return fail(QStringLiteral("not a picture block"));
    const auto* head = payloadOf<TVideoData>(block);
    if (!head)
        return fail(QStringLiteral("picture block shorter than its head"));
    if (head->bytesPerPixel != 4 || head->width == 0 || head->height == 0 || head->width > kMaxSide ||
        head->height > kMaxSide)
        return fail(QStringLiteral("picture of %1x%2 at %3 bytes per pixel")
                        .arg(head->width)
                        .arg(head->height)
                        .arg(head->bytesPerPixel));
    // The decoder writes rows of exactly four bytes per pixel, one after the other.
    const qsizetype bytesPerLine = qsizetype(head->width) * 4;
    const uint64_t need = uint64_t(bytesPerLine) * head->height;
    const uint64_t have = block.GetSize() - sizeof(TVideoData);
    if (have < need)
        return fail(
            QStringLiteral("picture of %1x%2 in %3 bytes").arg(head->width).arg(head->height).arg(have));

    auto* held = new cMemBlock(block);
    // The pixels are read, never written, through the image: the block stays shared.
    auto* pixels = static_cast<uchar*>(const_cast<void*>(held->GetNode()->payload())) + sizeof(TVideoData);
    QImage image(pixels, int(head->width), int(head->height), bytesPerLine, QImage::Format_ARGB32, &dropBlock,
                 held);
    if (image.isNull()) {
        delete held;
        return fail(QStringLiteral("no image of %1x%2").arg(head->width).arg(head->height));
    }
    // Set while this image is the only one over its data, so the text does not detach it.
    image.setText(QStringLiteral("ms"), QString::number(head->time));
    return image;
}
