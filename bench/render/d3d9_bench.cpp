// The Direct3D engine's software device on the 4 x 4 page: 16 windows of video frames composed
// into a 1920 x 1080 screen. Each frame is a new picture (uploaded into its texture) drawn through
// its window's image, as the video painters do; the screen's update ends in the rasteriser and the
// present. 704 x 576 frames go through the deinterlace program, 720 x 576 frames are sampled
// directly. A bare run of the rasteriser over the same rectangles stands beside them.
// callgrind_d3d9.sh counts the instructions of one page for figures that do not depend on the
// machine's load.
#include "platform/d3d9/rasteriser.h"
#include "render/d3d9/dxengine.h"
#include "render/image/drawimg.h"
#include "render/image/drawscreen.h"
#include "bench/render/pagegrid.h"
#include "bench/support/benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

namespace {

using namespace pagegrid;

// The page through the engine; the frame size is the benchmark's argument (width, 576 high).
void BM_D3D9EnginePage(benchmark::State& state)
{
    const std::vector<QImage> frames = makeFrames(QSize(int(state.range(0)), 576));
    cDXEngine engine;
    cDrawEngine* previous = cDrawImg::switchEngine(&engine);
    {
        QWidget host;
        host.resize(kScreenSize);
        if (!engine.init(&host))
            state.SkipWithError("no device");
        cDrawScreen screen;
        screen.setWidget(&host);
        screen.resize(kScreenSize);
        std::array<cDrawImg, kFrames> windows;
        for (int i = 0; i < kFrames; ++i)
            windows[i].resize(cell(i).size());
        for (auto _ : state) {
            for (int i = 0; i < kFrames; ++i) {
                windows[i].beginUpdate();
                windows[i].drawImage(windows[i].rect(), frames[i], frames[i].rect());
                windows[i].endUpdate();
            }
            screen.beginUpdate();
            for (int i = 0; i < kFrames; ++i)
                screen.drawImage(cell(i), windows[i]);
            screen.endUpdate();
        }
        countFrames(state);
    }
    if (previous)
        cDrawImg::switchEngine(previous);
}

// The rasteriser alone: the page's 32 triangles sampling 720 x 576 pictures.
void BM_D3D9RasteriserPage(benchmark::State& state)
{
    std::vector<uint32_t> target(size_t(kScreenSize.width()) * kScreenSize.height());
    const d3d9sw::PixelPlane plane{target.data(), kScreenSize.width(), kScreenSize.height(), kScreenSize.width(),
                                   false};
    const std::vector<QImage> frames = makeFrames(QSize(720, 576));
    std::vector<d3d9sw::PixelPlane> textures;
    for (const QImage& f : frames)
        textures.push_back({reinterpret_cast<uint32_t*>(const_cast<uchar*>(f.constBits())), f.width(), f.height(),
                            int(f.bytesPerLine() / 4), false});
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            const QRectF r(cell(i));
            const float x = float(r.x()) - 0.5f, y = float(r.y()) - 0.5f;
            const float w = float(r.width()), h = float(r.height());
            const d3d9sw::Vertex v[6] = {{x, y, 0, 1, 0, 0},         {x + w, y, 0, 1, 1, 0},
                                         {x + w, y + h, 0, 1, 1, 1}, {x, y, 0, 1, 0, 0},
                                         {x + w, y + h, 0, 1, 1, 1}, {x, y + h, 0, 1, 0, 1}};
            d3d9sw::DrawState s;
            s.texture = &textures[size_t(i)];
            d3d9sw::drawTriangles(plane, v, 2, s);
        }
        benchmark::DoNotOptimize(target.data());
    }
    countFrames(state);
}

BENCHMARK(BM_D3D9EnginePage)->Arg(704)->Arg(720)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_D3D9RasteriserPage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    if (!runBenchmarks(argc, argv))
        return 1;
    return 0;
}
