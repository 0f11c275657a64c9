// The Qt painting engine: off-screen pictures and the host widget's window.
#include "tests/render/scopedengine.h"

#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include <functional>

namespace {

// Members are destroyed in reverse order, so mScope switches the current engine away before engine
// itself is gone.
class QtEngineTest : public ::testing::Test
{
protected:
    cQTEngine engine;
    const ScopedEngine mScope{&engine};
};

TEST_F(QtEngineTest, OffScreenFillReplacesPixelsAlphaIncluded)
{
    // The opaque green underneath exposes blending: half-transparent red has to come out as
    // exactly 0x80ff0000, not as a mix with green, and a fully transparent fill has to erase the
    // green.
    cDrawImg img;
    img.resize(4, 4);
    for (const QColor colour :
         {QColor(255, 0, 0, 128), QColor(0, 0, 255, 255), QColor(0, 0, 0, 0), QColor(255, 255, 255, 1)}) {
        ASSERT_TRUE(img.beginUpdate());
        img.fillRect(QRect(0, 0, 4, 4), Qt::green);
        img.fillRect(QRect(0, 0, 4, 4), colour);
        img.endUpdate();
        const QImage out = engine.QImagefromDrawImage(&img);
        ASSERT_EQ(out.format(), QImage::Format_ARGB32);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(out.pixel(x, y), colour.rgba())
                    << x << "," << y << " " << colour.name(QColor::HexArgb).toStdString();
        }
    }
}

TEST_F(QtEngineTest, RectangleOutlineTouchesOnlyTheOuterRing)
{
    cDrawImg img;
    img.resize(12, 12);
    ASSERT_TRUE(img.beginUpdate());
    // The rectangle spans 0 to 9 inclusive, so the ring lies on columns and rows 0 and 9. A plain
    // QPainter outline with a one-pixel pen would reach 10; the two spare rows and columns of the
    // picture would show that.
    img.drawRect(QRect(QPoint(0, 0), QPoint(9, 9)), Qt::yellow);
    img.endUpdate();
    const QImage out = engine.QImagefromDrawImage(&img);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool ring = x <= 9 && y <= 9 && (x == 0 || y == 0 || x == 9 || y == 9);
            EXPECT_EQ(out.pixel(x, y), ring ? QColor(Qt::yellow).rgba() : 0u) << x << "," << y;
        }
    }
}

TEST_F(QtEngineTest, EveryUpdateStartsFromATransparentPicture)
{
    cDrawImg img;
    img.resize(3, 3);
    ASSERT_TRUE(img.beginUpdate());
    img.fillRect(img.rect(), Qt::red);
    img.endUpdate();
    // Nothing is drawn in the second update, so red left at (1, 1) would mean the old picture was
    // kept.
    ASSERT_TRUE(img.beginUpdate());
    img.endUpdate();
    EXPECT_EQ(engine.QImagefromDrawImage(&img).pixel(1, 1), 0u);
}

TEST_F(QtEngineTest, OneUpdateAtATime)
{
    cDrawImg first;
    cDrawImg second;
    first.resize(2, 2);
    second.resize(2, 2);
    ASSERT_TRUE(first.beginUpdate());
    // The refused call must leave the first update untouched: first stays the current image and
    // can still be ended.
    EXPECT_FALSE(second.beginUpdate());
    EXPECT_EQ(engine.currentImage(), &first);
    EXPECT_TRUE(engine.isActive());
    EXPECT_TRUE(first.endUpdate());
    EXPECT_FALSE(engine.isActive());
}

TEST_F(QtEngineTest, ImagesWithoutPictureAreNeitherPaintedNorDrawnFrom)
{
    // It is never resized, so it has no picture to convert or paint on, and the failed beginUpdate
    // must not leave the engine active.
    cDrawImg never;
    EXPECT_TRUE(engine.QImagefromDrawImage(&never).isNull());
    EXPECT_FALSE(never.beginUpdate()); // no picture of a valid size to paint on
    EXPECT_FALSE(engine.isActive());
    EXPECT_EQ(engine.currentImage(), nullptr);

    cDrawScreen noWidget;
    EXPECT_FALSE(noWidget.beginUpdate());
    EXPECT_FALSE(engine.isActive());

    // Drawing outside an update does nothing.
    cDrawImg idle;
    // With a size set, there is a picture to look at afterwards, so a fill that got through would
    // show as red instead of 0.
    idle.resize(2, 2);
    idle.fillRect(idle.rect(), Qt::red);
    EXPECT_EQ(engine.QImagefromDrawImage(&idle).pixel(0, 0), 0u);

    cDrawImg target;
    target.resize(4, 4);
    ASSERT_TRUE(target.beginUpdate());
    // Neither source has a picture to give, so the target keeps the transparent pixels its update
    // began with.
    target.drawImage(target.rect(), never);
    target.drawImage(target.rect(), noWidget, QRect(0, 0, 4, 4));
    target.endUpdate();
    EXPECT_EQ(engine.QImagefromDrawImage(&target).pixel(2, 2), 0u);
}

TEST_F(QtEngineTest, ImagesAreScaledFromTheirSourceRectangle)
{
    cDrawImg src;
    src.resize(2, 1);
    ASSERT_TRUE(src.beginUpdate());
    src.fillRect(QRect(0, 0, 1, 1), Qt::red);
    src.fillRect(QRect(1, 0, 1, 1), Qt::blue);
    src.endUpdate();
    cDrawImg dst;
    dst.resize(8, 4);
    ASSERT_TRUE(dst.beginUpdate());
    // Each source pixel grows to a 4 x 4 block, with the border at x 4; the samples at x 1 and x 6
    // keep away from it. The second draw then covers row 3 with blue, which is why (1, 3) differs
    // from (1, 1).
    dst.drawImage(QRect(0, 0, 8, 4), src);                    // both halves
    dst.drawImage(QRect(0, 3, 8, 1), src, QRect(1, 0, 1, 1)); // the blue half only
    dst.endUpdate();
    const QImage out = engine.QImagefromDrawImage(&dst);
    EXPECT_EQ(out.pixel(1, 1), QColor(Qt::red).rgba());
    EXPECT_EQ(out.pixel(6, 1), QColor(Qt::blue).rgba());
    EXPECT_EQ(out.pixel(1, 3), QColor(Qt::blue).rgba());
}

// A host widget that draws itself through a screen, as the viewer's screen does.
class HostWidget : public QWidget
{
public:
    std::function<void(cDrawScreen&)> paint;
    bool began = false;
    cDrawScreen screen;

    HostWidget() { screen.setWidget(this); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Qt allows painting on a widget only during its paint event, so the whole update happens
        // here. The result is kept for the test to check, since a refused update would otherwise
        // look like a paint that drew nothing.
        began = screen.beginUpdate();
        if (!began)
            return;
        if (paint)
            paint(screen);
        screen.endUpdate();
    }
};

TEST_F(QtEngineTest, ScreenPaintsOntoItsWidgetOverBlack)
{
    HostWidget host;
    host.resize(40, 30);
    EXPECT_TRUE(engine.init(&host));
    // With these two attributes Qt leaves the background to the widget, so the black expected
    // further down has to come from the engine's update.
    EXPECT_TRUE(host.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_TRUE(host.testAttribute(Qt::WA_NoSystemBackground));
    EXPECT_FALSE(host.testAttribute(Qt::WA_PaintOnScreen));
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.fill(Qt::cyan);
    host.paint = [&](cDrawScreen& screen) {
        screen.fillRect(QRect(0, 0, 10, 10), Qt::red);
        screen.drawRect(QRect(20, 0, 10, 10), Qt::green);
        screen.drawImage(QRect(0, 20, 10, 10), tile, tile.rect());
        // Gradients are drawn into pictures only.
        screen.drawGradient(QRect(20, 20, 10, 10), Qt::white, Qt::white);
    };
    // grab runs paintEvent before it returns, so began is set by the next line and the tile
    // captured by reference is still alive.
    const QImage shot = host.grab().toImage();
    EXPECT_TRUE(host.began);
    EXPECT_EQ(host.screen.data(), &host);
    EXPECT_EQ(shot.pixel(5, 5), QColor(Qt::red).rgb());
    EXPECT_EQ(shot.pixel(20, 5), QColor(Qt::green).rgb());
    // This point is inside the green outline, so it also shows that drawRect does not fill.
    EXPECT_EQ(shot.pixel(25, 5), QColor(Qt::black).rgb());
    EXPECT_EQ(shot.pixel(5, 25), QColor(Qt::cyan).rgb());
    EXPECT_EQ(shot.pixel(25, 25), QColor(Qt::black).rgb());
    EXPECT_EQ(shot.pixel(39, 29), QColor(Qt::black).rgb());
    // A screen paints straight onto its widget and keeps no picture that could be converted.
    EXPECT_TRUE(engine.QImagefromDrawImage(&host.screen).isNull());
}

} // namespace
