// Composing a page of 4 x 4 windows of 704 x 576 video frames onto a 1920 x 1080 screen with each
// engine, on a private X server with Mesa's software OpenGL: the Qt engine beside the OpenGL and
// SDL engines. For the Qt and SDL engines every iteration is one whole frame: the host window is
// repainted, its paint draws the page with the engine, and the result is put in the window. The
// OpenGL engine's iteration draws the page into the host's framebuffer and waits for its last
// pixel (the window's own composition of that framebuffer is Qt's, and is left out). The SDL
// engine is also timed composing an off-screen page, beside the Qt engine doing the same.
// Counters give the time per composed video frame.
#include "tests/render/privatexserver.h"

#include "render/gl/glengine.h"
#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"
#include "render/qt/qtengine.h"
#include "render/sdl/sdlengine.h"
#include "bench/render/pagegrid.h"
#include "bench/support/benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QWindow>

#include <functional>
#include <vector>

namespace {

using namespace pagegrid;

// Two sets of frames: a page of the other set is a page of new video pictures.
const std::vector<QImage>& frames(int set = 0)
{
    static const std::vector<QImage> sets[2] = {makeFrames(kFrameSize, 0), makeFrames(kFrameSize, 40)};
    return sets[set & 1];
}

void composePage(cDrawImg& target, int set = 0)
{
    if (!target.beginUpdate())
        return;
    for (int i = 0; i < kFrames; ++i)
        target.drawImage(cell(i), frames(set)[i], frames(set)[i].rect());
    target.endUpdate();
}

// A host whose paint composes the page on its screen: in paintEvent, or in paintGL for OpenGL.
template <typename Base>
class Host : public Base
{
public:
    cDrawScreen screen;
    int painted = 0;
    Host() { screen.setWidget(this); }

    bool showExposed()
    {
        this->resize(kScreenSize);
        this->show();
        for (int round = 0; round < 200 && !(this->windowHandle() && this->windowHandle()->isExposed()); ++round)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        screen.resize(this->size());
        this->repaint();
        return painted > 0;
    }

protected:
    void compose()
    {
        ++painted;
        composePage(screen);
    }
};

class RasterHost : public Host<QWidget>
{
protected:
    void paintEvent(QPaintEvent*) override { compose(); }
};

class GLHost : public Host<QOpenGLWidget>
{
protected:
    void paintGL() override { compose(); }
};

template <typename HostType>
void timeScreen(benchmark::State& state, cDrawEngine& engine)
{
    cDrawEngine* previous = cDrawImg::switchEngine(&engine);
    {
        HostType host;
        if (!host.showExposed() || !engine.init(&host))
            state.SkipWithError("the host window never painted");
        const int before = host.painted;
        for (auto _ : state)
            host.repaint();
        if (host.painted - before != int(state.iterations()))
            state.SkipWithError("the host window skipped paints");
        engine.destroyData(&host.screen);
    }
    countFrames(state);
    cDrawImg::switchEngine(previous ? previous : &engine);
}

void BM_QtEngineScreen(benchmark::State& state)
{
    cQTEngine engine;
    timeScreen<RasterHost>(state, engine);
}

// The OpenGL engine keeps a picture in its texture while the picture is unchanged; with
// `newFrames` every page brings new pictures, which are uploaded.
void timeGLScreen(benchmark::State& state, bool newFrames)
{
    cGLEngine engine;
    cDrawEngine* previous = cDrawImg::switchEngine(&engine);
    {
        GLHost host;
        if (!host.showExposed() || !engine.init(&host))
            state.SkipWithError("the host window never painted");
        int page = 0;
        for (auto _ : state) {
            composePage(host.screen, newFrames ? ++page : 0);
            host.makeCurrent();
            host.context()->functions()->glFinish();
        }
        if (engine.items(&host.screen).size() != kFrames)
            state.SkipWithError("the page was not drawn");
        engine.destroyData(&host.screen);
    }
    countFrames(state);
    cDrawImg::switchEngine(previous ? previous : &engine);
}

void BM_GLEngineScreen(benchmark::State& state)
{
    timeGLScreen(state, false);
}

void BM_GLEngineScreenNewFrames(benchmark::State& state)
{
    timeGLScreen(state, true);
}

void BM_SDLEngineScreen(benchmark::State& state)
{
    cSDLEngine engine;
    timeScreen<RasterHost>(state, engine);
}

template <typename Engine>
void timeOffScreen(benchmark::State& state)
{
    Engine engine;
    QWidget host;
    engine.init(&host);
    cDrawImg page(&engine);
    page.resize(kScreenSize);
    for (auto _ : state) {
        composePage(page);
        benchmark::DoNotOptimize(page.data());
    }
    countFrames(state);
}

void BM_QtEngineOffScreenPage(benchmark::State& state)
{
    timeOffScreen<cQTEngine>(state);
}

void BM_SDLEngineOffScreenPage(benchmark::State& state)
{
    timeOffScreen<cSDLEngine>(state);
}

BENCHMARK(BM_QtEngineScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GLEngineScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GLEngineScreenNewFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SDLEngineScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QtEngineOffScreenPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SDLEngineOffScreenPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!startPrivateXServer()) {
        fprintf(stderr, "no private X server (Xvfb)\n");
        return 1;
    }
    QApplication app(argc, argv);
    if (!runBenchmarks(argc, argv))
        return 1;
    return 0;
}
