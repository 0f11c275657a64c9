// The same page drawn by the Qt, OpenGL and SDL engines onto a window of the private X server,
// read back from the screen and compared. The pictures are kept in the build tree to be looked at.
#include "tests/render/fontcache.h"
#include "tests/render/scopedengine.h"
#include "tests/render/testpage.h"
#include "tests/render/xserver.h"

#include "render/gl/glengine.h"
#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"
#include "render/qt/qtengine.h"
#include "render/sdl/sdlengine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QOpenGLWidget>
#include <QPainter>

#include <functional>

namespace {

// Set by the one test that draws with Qt's OpenGL, SDL and the raster engine in one process: there
// LeakSanitizer's tracer now and then crashes (signal 11) after every check has passed, scanning a
// block of the main thread's dynamic thread-local storage whose recorded range is garbage. Each
// engine's own tests, each in a process of its own, keep the leak check.
bool gLeakCheckOff = false;

} // namespace

// LeakSanitizer asks this before it looks for leaks.
extern "C" int __lsan_is_turned_off()
{
    return gLeakCheckOff ? 1 : 0;
}

namespace {

const QSize kPage(640, 400);
// The green square in the page's middle is drawn last by every engine: once it shows, the page has.
const QPoint kMarker(320, 200);
const QRgb kMarkerColour = qRgb(0, 160, 0);

template <typename Base>
class PageHost : public Base
{
public:
    cDrawScreen screen;
    PageHost() { screen.setWidget(this); }

protected:
    void draw() { drawEnginePage(screen, this->size()); }
};

class RasterHost : public PageHost<QWidget>
{
protected:
    void paintEvent(QPaintEvent*) override { draw(); }
};

class GLHost : public PageHost<QOpenGLWidget>
{
protected:
    void paintGL() override { draw(); }
};

// Shows a host of the page with `engine` current and grabs it; the host, and the screen's data
// with it, go before the engine is switched back.
template <typename Host>
QImage shoot(cDrawEngine& engine, const QString& name)
{
    const ScopedEngine scope(&engine);
    QImage shot;
    {
        Host host;
        if (xserver::showExposed(host, kPage) && engine.init(&host)) {
            host.screen.resize(host.size());
            host.update();
            shot = xserver::grabWhen(host, [](const QImage& s) { return s.pixel(kMarker) == kMarkerColour; });
        }
    }
    const QString folder = QStringLiteral(RENDER_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    shot.save(folder + QStringLiteral("/engine-") + name + QStringLiteral(".png"));
    return shot;
}

// The share of 8 x 8 blocks whose mean colours differ by more than `tolerance` in a channel:
// single pixels may differ (letters are spaced apart by a border more on the hardware engines,
// scaled pictures are filtered or sampled), the page seen from a step back may not.
double differingBlocks(const QImage& a, const QImage& b, int tolerance)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    constexpr int kBlock = 8;
    qint64 blocks = 0;
    qint64 off = 0;
    for (int top = 0; top + kBlock <= x.height(); top += kBlock) {
        for (int left = 0; left + kBlock <= x.width(); left += kBlock) {
            int sum[2][3] = {};
            for (int r = top; r < top + kBlock; ++r) {
                for (int c = left; c < left + kBlock; ++c) {
                    const QRgb p[2] = {x.pixel(c, r), y.pixel(c, r)};
                    for (int i = 0; i < 2; ++i) {
                        sum[i][0] += qRed(p[i]);
                        sum[i][1] += qGreen(p[i]);
                        sum[i][2] += qBlue(p[i]);
                    }
                }
            }
            int worst = 0;
            for (int ch = 0; ch < 3; ++ch)
                worst = std::max(worst, std::abs(sum[0][ch] - sum[1][ch]) / (kBlock * kBlock));
            off += worst > tolerance;
            ++blocks;
        }
    }
    return double(off) / blocks;
}

// The channel differences of two pictures, as a picture to look at beside them.
void saveDifference(const QImage& a, const QImage& b, const QString& name)
{
    if (a.size() != b.size())
        return;
    QImage diff(a.size(), QImage::Format_RGB32);
    for (int y = 0; y < diff.height(); ++y) {
        for (int x = 0; x < diff.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            diff.setPixel(x, y, qRgb(std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                     std::abs(qBlue(p) - qBlue(q))));
        }
    }
    diff.save(QStringLiteral(RENDER_SCREENSHOT_DIR "/engine-difference-qt-") + name + QStringLiteral(".png"));
}

TEST(EngineScreenshots, QtOpenGLAndSDLDrawTheSamePage)
{
    OV_REQUIRE_X_SERVER();
    gLeakCheckOff = true;
    ASSERT_TRUE(firstFontCacheRun().created);

    cQTEngine qt;
    const QImage byQt = shoot<RasterHost>(qt, QStringLiteral("qt"));
    ASSERT_EQ(byQt.pixel(kMarker), kMarkerColour);

    cGLEngine gl;
    const QImage byGL = shoot<GLHost>(gl, QStringLiteral("gl"));
    ASSERT_EQ(byGL.pixel(kMarker), kMarkerColour);

    cSDLEngine sdl;
    const QImage bySDL = shoot<RasterHost>(sdl, QStringLiteral("sdl"));
    ASSERT_EQ(bySDL.pixel(kMarker), kMarkerColour);

    saveDifference(byQt, byGL, QStringLiteral("gl"));
    saveDifference(byQt, bySDL, QStringLiteral("sdl"));
    const double glOff = differingBlocks(byQt, byGL, 32);
    const double sdlOff = differingBlocks(byQt, bySDL, 32);
    RecordProperty("gl_differing_blocks_permille", int(glOff * 1000));
    RecordProperty("sdl_differing_blocks_permille", int(sdlOff * 1000));
    // What differs is the letters' spacing (about 3.5 % of the blocks, all of them in text).
    EXPECT_LT(glOff, 0.06) << glOff;
    EXPECT_LT(sdlOff, 0.06) << sdlOff;
    // A page with a window left out, or one drawn elsewhere, is far off.
    QImage holed = byQt.convertToFormat(QImage::Format_RGB32);
    QPainter(&holed).fillRect(QRect(0, 0, kPage.width() / 2, kPage.height() / 2), Qt::black);
    EXPECT_GT(differingBlocks(byQt, holed, 32), 0.15);
    EXPECT_GT(differingBlocks(byQt, byQt.transformed(QTransform().scale(-1, 1)), 32), 0.3);
}

} // namespace
