// The SDL engine's drawing on software surfaces: scaling by nearest neighbour, fills, outlines,
// gradients and atlas text, and the screen shown in its widget.
#include "tests/render/handatlas.h"
#include "tests/render/scopedengine.h"
#include "tests/render/xserver.h"

#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"
#include "render/sdl/sdlengine.h"
#include "render/sdl/sdlstretch.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <SDL.h>

namespace {

// A source whose pixel tells where it came from: red = column, green = row.
QImage coordinates(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, qRgb(x, y, 0));
    return picture;
}

class SDLImage : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(engine.init(&host)); }

    // Draws into a fresh off-screen image of `size` and returns what it holds.
    QImage draw(const QSize& size, const std::function<void(cDrawImg&)>& steps)
    {
        cDrawImg img(&engine);
        img.resize(size);
        EXPECT_TRUE(img.beginUpdate());
        steps(img);
        img.endUpdate();
        return cSDLEngine::imageOf(&img);
    }

    QWidget host;
    cSDLEngine engine;
};

TEST_F(SDLImage, ScalingSamplesTheNearestPixelTowardTheFarEnd)
{
    const QImage source = coordinates(200, 100);
    // Halving takes every second row and column, starting with the second.
    const QImage half = draw({100, 50}, [&](cDrawImg& img) { img.drawImage(QRect(0, 0, 100, 50), source, source.rect()); });
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(99, 49), QPoint(37, 21)})
        EXPECT_EQ(half.pixel(p), qRgb(2 * p.x() + 1, 2 * p.y() + 1, 0)) << p.x() << "," << p.y();
    // Doubling repeats each pixel twice.
    const QImage small = coordinates(100, 50);
    const QImage twice = draw({200, 100}, [&](cDrawImg& img) { img.drawImage(QRect(0, 0, 200, 100), small, small.rect()); });
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 1), QPoint(2, 2), QPoint(199, 99), QPoint(75, 31)})
        EXPECT_EQ(twice.pixel(p), qRgb(p.x() / 2, p.y() / 2, 0)) << p.x() << "," << p.y();
    // Partly off the image, the visible part samples as the whole would.
    const QImage shifted = draw({50, 50}, [&](cDrawImg& img) { img.drawImage(QRect(-11, -7, 200, 100), small, small.rect()); });
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(49, 49)})
        EXPECT_EQ(shifted.pixel(p), qRgb((p.x() + 11) / 2, (p.y() + 7) / 2, 0)) << p.x() << "," << p.y();
    // The same numbers, without surfaces.
    EXPECT_EQ(stretchSourceIndex(0, 200, 100), 1);
    EXPECT_EQ(stretchSourceIndex(99, 200, 100), 199);
    EXPECT_EQ(stretchSourceIndex(3, 100, 200), 1);
}

TEST_F(SDLImage, SourceRectanglesOutsideThePictureAreCutToIt)
{
    const QImage source = coordinates(10, 10);
    // Half of the source rectangle lies beyond the picture: only the inside half is drawn, into
    // the left half of the destination.
    const QImage out = draw({40, 20}, [&](cDrawImg& img) {
        img.fillRect(QRect(0, 0, 40, 20), Qt::blue);
        img.drawImage(QRect(0, 0, 40, 20), source, QRect(0, 0, 20, 10));
    });
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(19, 19), qRgb(9, 9, 0));
    EXPECT_EQ(out.pixel(20, 0), QColor(Qt::blue).rgba());
    EXPECT_EQ(out.pixel(39, 19), QColor(Qt::blue).rgba());
    // Wholly outside, and a destination far off the image: nothing is drawn, nothing is read.
    const QImage none = draw({8, 8}, [&](cDrawImg& img) {
        img.drawImage(QRect(0, 0, 8, 8), source, QRect(50, 50, 20, 20));
        img.drawImage(QRect(-100000, -100000, 200000, 200000), source, source.rect());
        img.drawImage(QRect(1000, 1000, 30, 30), source, source.rect());
    });
    // The huge one covers it all: pixel 4 is destination column 100004 of 200000, source 5.
    EXPECT_EQ(none.pixel(4, 4), qRgb(5, 5, 0));
}

TEST_F(SDLImage, FillsReplaceOutlinesTouchTheRingGradientsDot)
{
    const QColor half(10, 20, 30, 128);
    const QImage fill = draw({4, 4}, [&](cDrawImg& img) {
        img.fillRect(QRect(0, 0, 4, 4), Qt::white);
        img.fillRect(QRect(0, 0, 4, 4), half);
    });
    EXPECT_EQ(fill.pixel(2, 2), half.rgba());

    const QImage ring = draw({12, 12}, [&](cDrawImg& img) { img.drawRect(QRect(0, 0, 10, 10), Qt::red); });
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool onRing = (x <= 9 && y <= 9) && (x == 0 || y == 0 || x == 9 || y == 9);
            EXPECT_EQ(ring.pixel(x, y), onRing ? QColor(Qt::red).rgba() : 0u) << x << "," << y;
        }
    }

    const QImage dots = draw({4, 4}, [&](cDrawImg& img) { img.drawGradient(QRect(0, 0, 4, 4), Qt::black, Qt::white); });
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dots.pixel(x, y), x % 2 && y % 2 ? qRgba(127, 127, 127, 255) : qRgba(0, 0, 0, 255));
    // A gradient reaching past the image writes only inside it.
    const QImage edge = draw({4, 4}, [&](cDrawImg& img) { img.drawGradient(QRect(2, 2, 100, 100), Qt::black, Qt::white); });
    EXPECT_EQ(edge.pixel(0, 0), 0u);
    EXPECT_EQ(qAlpha(edge.pixel(3, 3)), 255);
}

TEST_F(SDLImage, LettersAdvanceByWidthAndBorder)
{
    // 'A' 5 x 10 red, 'B' 7 x 12 green; border 1: the line is (5 + 1) + (7 + 1) = 14 wide.
    const HandAtlas font({{'A', 5, 10, 0xffff0000}, {'B', 7, 12, 0xff00ff00}}, 1);
    const QImage out = draw({40, 20}, [&](cDrawImg& img) {
        img.drawText(QRect(QPoint(0, 0), QPoint(39, 19)), Qt::AlignRight, QStringLiteral("AB"), font);
    });
    // Right aligned: the line starts at 39 - 14 = 25; 'B' at 25 + 6 = 31.
    EXPECT_EQ(out.pixel(25, 0), 0xffff0000u);
    EXPECT_EQ(out.pixel(29, 9), 0xffff0000u);
    EXPECT_EQ(out.pixel(31, 0), 0xff00ff00u);
    EXPECT_EQ(out.pixel(37, 11), 0xff00ff00u);
    EXPECT_EQ(out.pixel(24, 0), 0u);
    EXPECT_EQ(out.pixel(30, 0), 0u);
}

TEST_F(SDLImage, OneBitPicturesAreDrawnAsTheirTwoColours)
{
    QImage mono(16, 1, QImage::Format_Mono);
    mono.setColorTable({0xff000000, 0xffffffff});
    mono.fill(0);
    for (int x = 8; x < 16; ++x)
        mono.setPixel(x, 0, 1);
    const QImage out = draw({16, 1}, [&](cDrawImg& img) { img.drawImage(QRect(0, 0, 16, 1), mono, mono.rect()); });
    EXPECT_EQ(out.pixel(0, 0), 0xff000000u);
    EXPECT_EQ(out.pixel(15, 0), 0xffffffffu);
}

TEST_F(SDLImage, UpdatesNeedASizeAndNestedImagesBlendWithAlpha)
{
    cDrawImg unsized(&engine);
    EXPECT_FALSE(unsized.beginUpdate());
    EXPECT_FALSE(engine.isActive());

    cDrawImg overlay(&engine);
    overlay.resize(10, 10);
    ASSERT_TRUE(overlay.beginUpdate());
    overlay.fillRect(QRect(2, 2, 4, 4), Qt::yellow); // the rest stays transparent
    overlay.endUpdate();
    const QImage out = draw({20, 20}, [&](cDrawImg& img) {
        img.fillRect(QRect(0, 0, 20, 20), Qt::blue);
        img.drawImage(QRect(0, 0, 20, 20), overlay);
    });
    EXPECT_EQ(out.pixel(0, 0), QColor(Qt::blue).rgba());
    EXPECT_EQ(out.pixel(5, 5), QColor(Qt::yellow).rgba());
    EXPECT_EQ(out.pixel(12, 12), QColor(Qt::blue).rgba());
}

TEST(SDLScreen, TheScreenIsShownInItsWidget)
{
    OV_REQUIRE_X_SERVER();
    QWidget host;
    cSDLEngine engine;
    ASSERT_TRUE(xserver::showExposed(host, QSize(200, 100)));
    ASSERT_TRUE(engine.init(&host));
    const ScopedEngine scope(&engine);
    cDrawScreen screen;
    screen.setWidget(&host);
    screen.resize(host.size());
    ASSERT_TRUE(screen.beginUpdate());
    screen.fillRect(QRect(10, 10, 50, 50), Qt::green);
    screen.drawGradient(QRect(100, 10, 4, 4), Qt::black, Qt::white);
    EXPECT_TRUE(screen.endUpdate());
    const QImage shot = xserver::grabWhen(host, [](const QImage& s) { return s.pixel(30, 30) == QColor(Qt::green).rgb(); });
    EXPECT_EQ(shot.pixel(30, 30), QColor(Qt::green).rgb());
    EXPECT_EQ(shot.pixel(5, 5), QColor(Qt::black).rgb());
    EXPECT_EQ(shot.pixel(101, 11), qRgb(127, 127, 127));
    // Resized, the screen gets a surface of the widget's new size.
    host.resize(300, 120);
    screen.resize(host.size());
    ASSERT_TRUE(screen.beginUpdate());
    screen.fillRect(QRect(250, 100, 10, 10), Qt::red);
    screen.endUpdate();
    EXPECT_EQ(cSDLEngine::surfaceFromData(&screen)->w, 300);
    const QImage wider = xserver::grabWhen(host, [](const QImage& s) { return s.width() >= 300 && s.pixel(255, 105) == QColor(Qt::red).rgb(); });
    EXPECT_EQ(wider.pixel(255, 105), QColor(Qt::red).rgb());
}

} // namespace
