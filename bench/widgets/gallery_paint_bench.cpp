// Painting the whole widget gallery, once with the suite's style and once with Qt's Fusion style,
// in the same run. The suite's style should cost no more than twice what Fusion costs.
#include "tools/widget-gallery/gallery.h"

#include "widgets/style/orbstyle.h"
#include "widgets/window/orbwindow.h"
#include "bench/support/benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>

#include <memory>

namespace {

enum class Look
{
    Orb,
    Fusion,
    FusionWithSheet
};

void useLook(Look look)
{
    if (look == Look::Orb) {
        auto* style = new OrbStyle; // sets its own style sheet
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
        return;
    }
    qApp->setStyleSheet(QString());
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QApplication::setStyle(fusion);
    QApplication::setPalette(fusion->standardPalette());
    if (look == Look::FusionWithSheet) {
        // The same sheet text OrbStyle installs, so that only the painting differs.
        OrbStyle sheetOnly;
    }
}

void paintGallery(benchmark::State& state, Look look)
{
    useLook(look);
    std::unique_ptr<OrbWindow> window(gallery::buildGallery());
    window->resize(1260, 967);
    window->show();
    QCoreApplication::processEvents();
    QImage target(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&target); // first paint polishes and lays out
    for (auto _ : state) {
        window->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["pixels"] = double(target.width()) * target.height();
    window.reset();
}

void BM_PaintGalleryOrbStyle(benchmark::State& state)
{
    paintGallery(state, Look::Orb);
}

void BM_PaintGalleryFusion(benchmark::State& state)
{
    paintGallery(state, Look::Fusion);
}

void BM_PaintGalleryFusionWithSheet(benchmark::State& state)
{
    paintGallery(state, Look::FusionWithSheet);
}

BENCHMARK(BM_PaintGalleryOrbStyle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintGalleryFusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintGalleryFusionWithSheet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    if (!runBenchmarks(argc, argv))
        return 1;
    return 0;
}
