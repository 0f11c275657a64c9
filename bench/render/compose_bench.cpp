// Composing a page of 4 x 4 windows of 704 x 576 video frames into a 1920 x 1080 screen: through
// the Qt engine (a screen on the host widget, and an off-screen page image) and, beside it, with
// a plain QPainter::drawImage of the same frames onto the same targets. Counters give the time
// per composed frame.
#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"
#include "render/qt/qtengine.h"
#include "bench/render/pagegrid.h"
#include "bench/support/benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <vector>

namespace {

using namespace pagegrid;

// Built on the first call and then shared, so the benchmarks here all draw the same pictures.
const std::vector<QImage>& frames()
{
    static const std::vector<QImage> all = makeFrames(kFrameSize);
    return all;
}

// A widget whose painting is supplied by the benchmark. The paint callback must be set before
// showExposed(), because calling an empty std::function throws.
class Host : public QWidget
{
public:
    std::function<void()> paint;
    int painted = 0;

    // Shown and exposed, so that repaint() paints into the window's backing store.
    bool showExposed()
    {
        resize(kScreenSize);
        show();
        // windowHandle() is null until a native window exists, hence the test before isExposed().
        // The round limit keeps a window that is never exposed from hanging the run; the painted
        // count then decides the result.
        for (int round = 0; round < 100 && !(windowHandle() && windowHandle()->isExposed()); ++round)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        repaint();
        return painted > 0;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Counts paint events, even one whose callback returns without drawing.
        ++painted;
        paint();
    }
};

// The engine is made current before the host and screen are built, and the previous one, if any,
// is put back after timing.
void BM_QtEngineScreen(benchmark::State& state)
{
    cQTEngine engine;
    cDrawEngine* previous = cDrawImg::switchEngine(&engine);
    Host host;
    engine.init(&host);
    cDrawScreen screen;
    screen.setWidget(&host);
    // When beginUpdate() refuses, the pass draws nothing and endUpdate() is not called.
    host.paint = [&] {
        if (!screen.beginUpdate())
            return;
        // Each 704 x 576 frame is scaled into a 480 x 270 cell; cell(5), for example, starts at
        // (480, 270).
        for (int i = 0; i < kFrames; ++i)
            screen.drawImage(cell(i), frames()[i], frames()[i].rect());
        screen.endUpdate();
    };
    // SkipWithError does not leave the function, but it makes the timing loop below run zero
    // iterations.
    if (!host.showExposed())
        state.SkipWithError("the host widget never painted");
    // repaint() paints before it returns, whereas update() would only queue a paint and could
    // merge several into one.
    for (auto _ : state)
        host.repaint();
    countFrames(state);
    if (previous)
        cDrawImg::switchEngine(previous);
}

void BM_PlainPainterScreen(benchmark::State& state)
{
    Host host;
    // These attributes stop Qt from clearing the background first; the callback covers the whole
    // widget itself, starting with the black fill.
    host.setAttribute(Qt::WA_OpaquePaintEvent);
    host.setAttribute(Qt::WA_NoSystemBackground);
    host.paint = [&] {
        QPainter p(&host);
        p.fillRect(host.rect(), Qt::black);
        for (int i = 0; i < kFrames; ++i)
            p.drawImage(cell(i), frames()[i], frames()[i].rect());
    };
    if (!host.showExposed())
        state.SkipWithError("the host widget never painted");
    for (auto _ : state)
        host.repaint();
    countFrames(state);
}

// Needs no widget: the image is bound to its engine through the constructor, so the current engine
// is not switched.
void BM_QtEngineOffScreenPage(benchmark::State& state)
{
    cQTEngine engine;
    cDrawImg page(&engine);
    page.resize(kScreenSize);
    for (auto _ : state) {
        page.beginUpdate();
        for (int i = 0; i < kFrames; ++i)
            page.drawImage(cell(i), frames()[i], frames()[i].rect());
        page.endUpdate();
        // Using the page's pixels keeps the compiler from discarding the drawing as unused work.
        benchmark::DoNotOptimize(page.data());
    }
    countFrames(state);
}

void BM_PlainPainterImagePage(benchmark::State& state)
{
    QImage page(kScreenSize, QImage::Format_ARGB32);
    for (auto _ : state) {
        // Clears to transparent in every iteration, so the clearing is part of the measured time.
        page.fill(0);
        QPainter p(&page);
        for (int i = 0; i < kFrames; ++i)
            p.drawImage(cell(i), frames()[i], frames()[i].rect());
        // Ends painting before the pixels are read; constBits() does not detach the image, so no
        // copy is timed.
        p.end();
        benchmark::DoNotOptimize(page.constBits());
    }
    // One iteration is 16 frames, so a page taking 8 ms is reported as 0.5 ms per frame.
    countFrames(state);
}

// Rates and iteration counts follow wall time, so work done on other threads or spent waiting is
// included.
BENCHMARK(BM_QtEngineScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPainterScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QtEngineOffScreenPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPainterImagePage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    // Runs while app is alive, since the host widgets cannot exist without it.
    if (!runBenchmarks(argc, argv))
        return 1;
    return 0;
}
