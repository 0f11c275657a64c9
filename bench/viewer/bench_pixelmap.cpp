// Building the pixel-to-pan/tilt map of one 704 × 576 overview camera from its calibration points:
// the whole table is computed again on every change of the points.
#include "viewer/patrolgeometry/panoramacamera.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A calibration of two zones side by side: a jittered grid of points per zone, pans growing to the
// right over 90 degrees, tilts growing downwards over 45 degrees.
QVector<sCalibrationPoint> calibration(int perZone)
{
    QVector<sCalibrationPoint> points;
    std::mt19937 random(704576);
    std::uniform_int_distribution<int> jitter(-6, 6);
    int number = 0;
    const int side = std::max(2, int(std::lround(std::sqrt(double(perZone)))));
    for (int zone = 0; zone < 2; ++zone)
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) {
                const int x = zone * 352 + 10 + j * 332 / (side - 1) + jitter(random);
                const int y = 10 + i * 556 / (side - 1) + jitter(random);
                points.append(sCalibrationPoint{++number, x, y, 9000 * x / 704, 1000 + 4500 * y / 576, zone + 1, 1});
            }
    return points;
}

void BM_PixelMap704x576(benchmark::State& state)
{
    sPanoramaCamera camera;
    camera.points = calibration(int(state.range(0)));
    camera.width = 704;
    camera.height = 576;
    for (auto _ : state) {
        camera.ready = false;
        camera.makeMap();
        benchmark::DoNotOptimize(camera.map);
    }
    state.counters["triangles"] = double(camera.mesh.triangles().size());
    state.SetItemsProcessed(state.iterations() * 704 * 576);
}
BENCHMARK(BM_PixelMap704x576)->Arg(9)->Arg(25)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
