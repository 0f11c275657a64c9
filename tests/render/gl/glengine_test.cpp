// The OpenGL engine on a private X server with Mesa's software renderer: texture sizes and
// coordinates, the line-blend program, reuse of recorded steps, nested images, hardware frames.
#include "tests/render/scopedengine.h"
#include "tests/render/xserver.h"

#include "render/gl/glengine.h"
#include "render/gl/glenginecontext.h"
#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"

#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSignalSpy>

namespace {

// A screen on a shown QOpenGLWidget with the engine made for it.
class GLScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OV_REQUIRE_X_SERVER();
        ASSERT_TRUE(xserver::showExposed(host, QSize(400, 300)));
        ASSERT_TRUE(engine.init(&host));
        screen.setWidget(&host);
    }

    // Draws one screen frame and waits until the window shows `marker` at `at`.
    QImage show(const std::function<void()>& draw, QPoint at, QRgb marker)
    {
        EXPECT_TRUE(screen.beginUpdate());
        draw();
        EXPECT_TRUE(screen.endUpdate());
        return xserver::grabWhen(host, [&](const QImage& shot) { return shot.pixel(at) == marker; });
    }

    // Destroyed in reverse: the screen's data goes while the engine is current, the engine
    // while its host lives.
    QOpenGLWidget host;
    cGLEngine engine;
    ScopedEngine scope{&engine};
    cDrawScreen screen;
};

// Four solid quadrants, so that a wrong texture coordinate shows as a wrong colour.
QImage quadrants(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    QPainter p(&picture);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return picture;
}

TEST_F(GLScreen, PicturesGoIntoPowerOfTwoTexturesAndAreDrawnWhole)
{
    const QImage picture = quadrants(300, 200);
    const QImage shot = show([&] { screen.drawImage(QRect(0, 0, 300, 200), picture, picture.rect()); },
                             QPoint(299, 199), QColor(Qt::yellow).rgb());
    const QList<cGLEngine::ItemInfo> items = engine.items(&screen);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].textureSize, QSize(512, 256));
    EXPECT_DOUBLE_EQ(items[0].texCoords.left(), 0.0);
    EXPECT_DOUBLE_EQ(items[0].texCoords.right(), 300.0 / 512);
    EXPECT_DOUBLE_EQ(items[0].texCoords.bottom(), 200.0 / 256);
    // Every corner of the picture lands on its own pixel; nothing of the texture's spare room shows.
    EXPECT_EQ(shot.pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_EQ(shot.pixel(299, 0), QColor(Qt::green).rgb());
    EXPECT_EQ(shot.pixel(0, 199), QColor(Qt::blue).rgb());
    EXPECT_EQ(shot.pixel(299, 199), QColor(Qt::yellow).rgb());
    EXPECT_EQ(shot.pixel(300, 100), QColor(Qt::black).rgb());
    EXPECT_EQ(shot.pixel(150, 200), QColor(Qt::black).rgb());
}

TEST_F(GLScreen, APictureChangedBetweenFramesShowsItsNewPixels)
{
    // The texture of an unchanged picture is kept; a picture painted over is uploaded again.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::red);
    show([&] { screen.drawImage(QRect(0, 0, 64, 64), picture, picture.rect()); }, QPoint(32, 32),
         QColor(Qt::red).rgb());
    picture.fill(Qt::blue);
    const QImage shot = show([&] { screen.drawImage(QRect(0, 0, 64, 64), picture, picture.rect()); },
                             QPoint(32, 32), QColor(Qt::blue).rgb());
    EXPECT_EQ(shot.pixel(32, 32), QColor(Qt::blue).rgb());
}

TEST_F(GLScreen, OnlyStandardDefinitionFramesAreLineBlended)
{
    ASSERT_TRUE(engine.lineBlendBuilt());
    // Rows alternate black and white: blended 1:1 they turn grey, unblended they stay.
    struct Case
    {
        QSize size;
        bool blended;
    };
    const Case cases[] = {{{704, 576}, true}, {{960, 576}, true}, {{720, 576}, false}, {{704, 480}, false}};
    for (const Case& c : cases) {
        const QString what = QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height());
        QImage frame(c.size, QImage::Format_RGB32);
        for (int y = 0; y < frame.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(frame.scanLine(y)), frame.width(), y % 2 ? 0xffffffffu : 0xff000000u);
        // Drawn 1:1, the frame's rows 100.. are the window's rows 0..; row 101 is white. A marker
        // of its own tells each case's frame on screen.
        const QRect dst(0, -100, c.size.width(), c.size.height());
        const QRgb marker = qRgb(40 * int(&c - cases) + 40, 0, 0);
        const QImage shot = show(
            [&] {
                screen.drawImage(dst, frame, frame.rect());
                screen.fillRect(QRect(390, 290, 10, 10), QColor(marker));
            },
            QPoint(395, 295), marker);
        ASSERT_EQ(engine.items(&screen).size(), 2);
        EXPECT_EQ(engine.items(&screen)[0].lineBlend, c.blended) << qPrintable(what);
        const int white = qGreen(shot.pixel(50, 1));
        const int black = qGreen(shot.pixel(50, 2));
        if (c.blended) {
            EXPECT_NEAR(white, 128, 8) << qPrintable(what);
            EXPECT_NEAR(black, 128, 8) << qPrintable(what);
        } else {
            EXPECT_EQ(white, 255) << qPrintable(what);
            EXPECT_EQ(black, 0) << qPrintable(what);
        }
    }
}

TEST_F(GLScreen, NestedImagesAreFittedIntoTheirDestination)
{
    cDrawImg panel;
    panel.resize(100, 100);
    ASSERT_TRUE(panel.beginUpdate());
    panel.fillRect(QRect(0, 0, 100, 100), Qt::darkBlue);
    panel.fillRect(QRect(20, 20, 40, 40), Qt::white);
    panel.endUpdate();
    // At half size the white square covers (110, 110)..(129, 129).
    const QImage shot = show([&] { screen.drawImage(QRect(100, 100, 50, 50), panel); }, QPoint(111, 111),
                             QColor(Qt::white).rgb());
    EXPECT_EQ(shot.pixel(128, 128), QColor(Qt::white).rgb());
    EXPECT_EQ(shot.pixel(131, 131), QColor(Qt::darkBlue).rgb());
    EXPECT_EQ(shot.pixel(108, 108), QColor(Qt::darkBlue).rgb());
    EXPECT_EQ(shot.pixel(151, 120), QColor(Qt::black).rgb());
}

TEST_F(GLScreen, AnImageDrawnIntoItselfIsPlayedOnce)
{
    cDrawImg a;
    cDrawImg b;
    a.resize(40, 40);
    b.resize(40, 40);
    ASSERT_TRUE(a.beginUpdate());
    a.fillRect(QRect(0, 0, 40, 40), Qt::green);
    a.drawImage(QRect(0, 0, 40, 40), b);
    a.endUpdate();
    ASSERT_TRUE(b.beginUpdate());
    b.drawImage(QRect(0, 0, 20, 20), a);
    b.drawImage(QRect(0, 0, 40, 40), b);
    b.endUpdate();
    const QImage shot = show([&] { screen.drawImage(QRect(0, 0, 40, 40), a); }, QPoint(30, 30),
                             QColor(Qt::green).rgb());
    EXPECT_EQ(shot.pixel(5, 5), QColor(Qt::green).rgb());
}

TEST_F(GLScreen, DestroyingAnImageTakesItOffTheScreen)
{
    auto panel = std::make_unique<cDrawImg>();
    panel->resize(10, 10);
    ASSERT_TRUE(panel->beginUpdate());
    panel->fillRect(QRect(0, 0, 10, 10), Qt::white);
    panel->endUpdate();
    show([&] { screen.drawImage(QRect(0, 0, 10, 10), *panel); }, QPoint(5, 5), QColor(Qt::white).rgb());
    ASSERT_EQ(engine.items(&screen).size(), 1);
    panel.reset();
    EXPECT_TRUE(engine.items(&screen).isEmpty());
}

// A frame that fills the bound texture with one colour, counting its copies.
class SolidFrame : public cHardwareFrame
{
public:
    SolidFrame(QSize size, QRgb colour) : mSize(size), mColour(colour) {}
    QSize size() const override { return mSize; }
    bool copyTo(void* target) const override
    {
        ++copies;
        QOpenGLContext* context = QOpenGLContext::currentContext();
        if (target || !context)
            return false;
        const std::vector<QRgb> pixels(size_t(mSize.width()) * mSize.height(), mColour);
        context->functions()->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mSize.width(), mSize.height(), GL_BGRA,
                                              GL_UNSIGNED_BYTE, pixels.data());
        return true;
    }
    mutable int copies = 0;

private:
    QSize mSize;
    QRgb mColour;
};

TEST_F(GLScreen, HardwareFramesCopyThemselvesAndOneBitPicturesAreOrdinary)
{
    auto frame = std::make_shared<SolidFrame>(QSize(64, 48), 0xff00c0c0);
    // A 1-bit picture whose first bytes would be an address to a reader of raw bytes.
    QImage mono(16, 8, QImage::Format_Mono);
    mono.fill(0);
    mono.setColorTable({0xff000000, 0xffffffff});
    for (int y = 0; y < 8; ++y)
        mono.setPixel(y % 2 ? 1 : 0, y, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x)
            mono.setPixel(x, y, 1);
    const QImage shot = show(
        [&] {
            screen.drawImage(QRect(0, 0, 64, 48), cHardwareFramePtr(frame), QRect(0, 0, 64, 48));
            screen.drawImage(QRect(100, 0, 16, 8), mono, mono.rect());
        },
        QPoint(32, 24), QColor(0, 0xc0, 0xc0).rgb());
    EXPECT_GE(frame->copies, 1);
    const QList<cGLEngine::ItemInfo> items = engine.items(&screen);
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].hardwareFrame);
    EXPECT_EQ(items[0].textureSize, QSize(64, 48));
    EXPECT_FALSE(items[1].hardwareFrame);
    EXPECT_EQ(shot.pixel(63, 47), QColor(0, 0xc0, 0xc0).rgb());
    EXPECT_EQ(shot.pixel(112, 4), QColor(Qt::white).rgb());
    EXPECT_EQ(shot.pixel(104, 4), QColor(Qt::black).rgb());
}

TEST_F(GLScreen, GradientIsDrawnAtItsRectangle)
{
    // Edge black, centre white over 4 x 4 at (10, 10): the dots are at the odd offsets.
    const QImage shot = show([&] { screen.drawGradient(QRect(10, 10, 4, 4), Qt::black, Qt::white); },
                             QPoint(11, 11), qRgb(127, 127, 127));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool dot = x % 2 && y % 2;
            EXPECT_EQ(shot.pixel(10 + x, 10 + y), dot ? qRgb(127, 127, 127) : qRgb(0, 0, 0)) << x << "," << y;
        }
    }
    ASSERT_EQ(engine.items(&screen).size(), 1);
    EXPECT_EQ(engine.items(&screen)[0].destination, QRect(10, 10, 4, 4));
}

// Recording needs no context: these run on an image that is never played.
TEST(GLRecording, RepeatedUpdatesReuseTheirStepsAndDropTheSurplus)
{
    cGLEngine engine;
    cDrawImg img(&engine);
    img.resize(200, 100);
    const QImage picture = quadrants(300, 200);
    auto update = [&](int fills) {
        EXPECT_TRUE(img.beginUpdate());
        img.drawImage(QRect(0, 0, 100, 100), picture, picture.rect());
        for (int i = 0; i < fills; ++i)
            img.fillRect(QRect(i, i, 5, 5), Qt::red);
        img.endUpdate();
        return engine.items(&img);
    };
    const QList<cGLEngine::ItemInfo> first = update(3);
    const QList<cGLEngine::ItemInfo> second = update(3);
    ASSERT_EQ(first.size(), 4);
    ASSERT_EQ(second.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first[i].texture, second[i].texture) << i;
    const QList<cGLEngine::ItemInfo> third = update(1);
    ASSERT_EQ(third.size(), 2);
    EXPECT_EQ(third[0].texture, first[0].texture);
    EXPECT_EQ(third[1].destination, QRect(0, 0, 5, 5));
    // A larger picture does not fit the old texture: it gets a new one.
    EXPECT_TRUE(img.beginUpdate());
    const QImage big = quadrants(600, 200);
    img.drawImage(QRect(0, 0, 100, 100), big, big.rect());
    img.endUpdate();
    ASSERT_EQ(engine.items(&img).size(), 1);
    EXPECT_EQ(engine.items(&img)[0].textureSize, QSize(1024, 256));
}

TEST(GLRecording, OutlinesAreFourOnePixelFills)
{
    cGLEngine engine;
    cDrawImg img(&engine);
    img.resize(20, 20);
    ASSERT_TRUE(img.beginUpdate());
    img.drawRect(QRect(QPoint(2, 3), QPoint(11, 9)), Qt::red);
    img.endUpdate();
    QList<QRect> sides;
    for (const cGLEngine::ItemInfo& item : engine.items(&img))
        sides << item.destination;
    EXPECT_EQ(sides, (QList<QRect>{QRect(QPoint(3, 3), QPoint(10, 3)), QRect(QPoint(3, 9), QPoint(10, 9)),
                                   QRect(QPoint(2, 3), QPoint(2, 9)), QRect(QPoint(11, 3), QPoint(11, 9))}));
}

TEST(GLInit, OnlyAnOpenGLWidgetHostsTheEngineAndItsLockIsHandedOut)
{
    cGLEngine engine;
    QSignalSpy spy(&engine, &cDrawEngine::sigAccelerateMe);
    QWidget plain;
    EXPECT_FALSE(engine.init(&plain));
    EXPECT_EQ(spy.count(), 0);
    QOpenGLWidget host;
    EXPECT_TRUE(engine.init(&host));
    ASSERT_EQ(spy.count(), 1);
    const QVariant context = spy.at(0).at(0);
    EXPECT_STREQ(context.typeName(), "glengine_ctx");
    QRecursiveMutex* lock = context.value<glengine_ctx>().lock;
    ASSERT_NE(lock, nullptr);
    // The lock is the engine's: held elsewhere, another thread's drawing would wait for it.
    EXPECT_TRUE(lock->tryLock());
    lock->unlock();
}

} // namespace
