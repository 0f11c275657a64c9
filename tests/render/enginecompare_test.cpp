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

// The share of pixels whose channels differ by more than `tolerance`.
double differing(const QImage& a, const QImage& b, int tolerance)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 1.0;
    qint64 off = 0;
    for (int r = 0; r < x.height(); ++r) {
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r);
            const QRgb q = y.pixel(c, r);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            off += d > tolerance;
        }
    }
    return double(off) / (qint64(x.width()) * x.height());
}

TEST(EngineScreenshots, QtOpenGLAndSDLDrawTheSamePage)
{
    OV_REQUIRE_X_SERVER();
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

    // Scaled pictures are filtered by OpenGL and sampled by the others, and the hardware engines
    // space letters by one border more: edges and text differ, the page does not.
    const double glOff = differing(byQt, byGL, 48);
    const double sdlOff = differing(byQt, bySDL, 48);
    RecordProperty("gl_differing_permille", int(glOff * 1000));
    RecordProperty("sdl_differing_permille", int(sdlOff * 1000));
    EXPECT_LT(glOff, 0.05) << glOff;
    EXPECT_LT(sdlOff, 0.05) << sdlOff;
    // An engine that drew nothing, or a wrong page, is far off.
    QImage blank(byQt.size(), QImage::Format_RGB32);
    blank.fill(Qt::black);
    EXPECT_GT(differing(byQt, blank, 48), 0.5);
}

} // namespace
