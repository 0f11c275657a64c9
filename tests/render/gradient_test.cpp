// The dotted gradient written straight into off-screen pictures.
#include "render/image/drawimg.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

namespace {

QImage gradient(cQTEngine& engine, QSize size, const QRect& rect, const QColor& edge, const QColor& centre)
{
    cDrawImg img(&engine);
    img.resize(size);
    if (!img.beginUpdate())
        return {};
    img.fillRect(img.rect(), QColor(1, 2, 3, 4));
    img.drawGradient(rect, edge, centre);
    img.endUpdate();
    return engine.QImagefromDrawImage(&img).copy();
}

TEST(QtGradient, FourByFourBlackToWhite)
{
    cQTEngine engine;
    const QImage out = gradient(engine, QSize(4, 4), QRect(0, 0, 4, 4), Qt::black, Qt::white);
    ASSERT_FALSE(out.isNull());
    const QRgb e = 0xff000000;
    const QRgb d = 0xff7f7f7f; // t = 128
    const QRgb expected[4][4] = {
        {e, e, e, e},
        {e, d, e, d},
        {e, e, e, e},
        {e, d, e, d},
    };
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out.pixel(x, y), expected[y][x]) << x << "," << y;
    }
}

TEST(QtGradient, DotsApproachTheCentreByTheLargerAxisDistance)
{
    cQTEngine engine;
    // 8 x 4 from transparent blue toward opaque red: the colour channels fall, alpha rises.
    const QImage out =
        gradient(engine, QSize(8, 4), QRect(0, 0, 8, 4), QColor(0, 0, 255, 0), QColor(255, 0, 0, 255));
    struct Dot
    {
        int x, y;
        QRgb value;
    };
    // halfW 4, halfH 2; dots at odd columns and rows.
    const Dot dots[] = {
        {1, 1, 0x3f3f00bf}, // dx -3: a 192, dy -1: b 128 -> t 64
        {3, 1, 0x7f7f007f}, // dx -1: a 64, b 128 -> t 128
        {5, 3, 0x7f7f007f}, // dx 1, dy 1 -> t 128
        {7, 3, 0x3f3f00bf}, // dx 3 -> t 64
    };
    for (const Dot& dot : dots)
        EXPECT_EQ(out.pixel(dot.x, dot.y), dot.value) << dot.x << "," << dot.y;
    EXPECT_EQ(out.pixel(0, 0), 0x000000ffu);
    EXPECT_EQ(out.pixel(2, 1), 0x000000ffu);
}

TEST(QtGradient, EdgeCasesStayInsideThePicture)
{
    cQTEngine engine;
    // One pixel wide: the horizontal divisor is 1, every pixel is written.
    QImage out = gradient(engine, QSize(3, 4), QRect(1, 0, 1, 4), Qt::blue, Qt::white);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(out.pixel(1, y), QColor(Qt::blue).rgba()) << y;
        EXPECT_EQ(out.pixel(0, y), QColor(1, 2, 3, 4).rgba()) << y;
    }
    // A rectangle reaching past the picture is cut at its edges; the dots keep their places.
    out = gradient(engine, QSize(4, 4), QRect(-2, -2, 8, 8), Qt::black, Qt::white);
    EXPECT_EQ(out.pixel(0, 0), 0xff000000u);
    EXPECT_EQ(out.pixel(1, 1), 0xffbfbfbfu); // column 3, row 3 of the 8 x 8 rectangle: t 192
    EXPECT_EQ(out.pixel(3, 3), 0xffbfbfbfu); // column 5, row 5: t 192
    EXPECT_EQ(out.pixel(2, 2), 0xff000000u);
    // Empty rectangles draw nothing.
    out = gradient(engine, QSize(4, 4), QRect(QPoint(3, 0), QPoint(1, 3)), Qt::black, Qt::white);
    EXPECT_EQ(out.pixel(2, 2), QColor(1, 2, 3, 4).rgba());
    // The painter still works after a gradient.
    cDrawImg img(&engine);
    img.resize(4, 4);
    ASSERT_TRUE(img.beginUpdate());
    img.drawGradient(img.rect(), Qt::black, Qt::white);
    img.fillRect(QRect(0, 0, 1, 1), Qt::red);
    img.endUpdate();
    EXPECT_EQ(engine.QImagefromDrawImage(&img).pixel(0, 0), QColor(Qt::red).rgba());
    EXPECT_EQ(engine.QImagefromDrawImage(&img).pixel(1, 1), 0xff7f7f7fu);
}

} // namespace
