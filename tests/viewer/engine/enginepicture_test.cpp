// A decoder's picture block as an image: over the block's own bytes, with its time, and refused
// when the head claims more than the block holds.
#include "viewer/engine/enginepicture.h"

#include "bricks/messages/catalogue/blocks.h"

#include <gtest/gtest.h>

namespace {

cVideoPictureBlock pictureBlock(uint32_t width, uint32_t height, uint32_t bytes, uint32_t bytesPerPixel = 4)
{
    cVideoPictureBlock block(nullptr, int(bytes), mk::kRawVideo);
    TVideoData head;
    head.time = 1700000001234ull;
    head.width = width;
    head.height = height;
    head.bytesPerPixel = bytesPerPixel;
    *block.GetWritableRecord() = head;
    uint8_t* pixels = block.GetWritableExtra();
    for (uint32_t i = 0; i < bytes; ++i)
        pixels[i] = uint8_t(i);
    return block;
}

TEST(EnginePicture, WrapsTheBlockWithoutCopying)
{
    const cVideoPictureBlock block = pictureBlock(6, 3, 6 * 3 * 4);
    QImage image = pictureImage(block);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(6, 3));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.bytesPerLine(), 24);
    EXPECT_EQ(image.text(QStringLiteral("ms")), QStringLiteral("1700000001234"));
    EXPECT_EQ(static_cast<const void*>(image.constBits()), static_cast<const void*>(block.GetExtra()));
    // Byte i of the block is pixel byte i: B, G, R, A of the pixels in rows top first.
    EXPECT_EQ(image.pixel(1, 1), qRgba(30, 29, 28, 31));
    // The image keeps the block's bytes after every other holder has gone.
    QImage kept = image;
    image = QImage();
    EXPECT_EQ(kept.pixel(5, 2), qRgba(70, 69, 68, 71));
}

TEST(EnginePicture, RefusesHeadsTheBlockDoesNotBear)
{
    const struct
    {
        const char* name;
        uint32_t width, height, bytes, bytesPerPixel;
    } cases[] = {
        {"rows beyond the block", 6, 3, 6 * 3 * 4 - 1, 4},
        {"surface descriptor", 704, 576, 64, 4},
        {"no size", 0, 3, 16, 4},
        {"other pixel size", 4, 4, 64, 3},
        {"side beyond any picture", 1u << 20, 1, 64, 4},
        {"size overflowing 32 bits", 65536, 65536, 64, 4},
    };
    for (const auto& c : cases) {
        QString why;
        EXPECT_TRUE(pictureImage(pictureBlock(c.width, c.height, c.bytes, c.bytesPerPixel), &why).isNull())
            << c.name;
        EXPECT_FALSE(why.isEmpty()) << c.name;
    }
    QString why;
    EXPECT_TRUE(pictureImage(cStreamTagBlock(cMemBlock()), &why).isNull());
}

} // namespace
