// One paint of the timeline 1920 pixels wide over a week with 10,000 events, activity
// everywhere and every preview cached, beside a plain fill of the same area in the same run. The
// viewer repaints every 40 ms; a paint should stay under 5 ms.
//   Warm: the strips of band and activity come from the strip cache, as on most repaints.
//   Cold: the strip cache is emptied first, as after new activity, a resize or a zoom.
#include "tools/widget-gallery/synthetictimeline.h"

#include "widgets/style/orbstyle.h"
#include "widgets/timeline/orbtimelineview.h"
#include "widgets/timeline/timelinecontext.h"
#include "bench/support/benchmain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 96;

struct Timeline
{
    std::unique_ptr<OrbTimelineView> view;
    std::unique_ptr<SyntheticTimelineSource> source;
    orbtimeline::DataContext data;

    explicit Timeline(double zoom)
    {
        SyntheticTimelineSource::Options options;
        options.events = 10000;
        source = std::make_unique<SyntheticTimelineSource>(options);
        view = std::make_unique<OrbTimelineView>();
        view->setFrameStyle(QFrame::NoFrame);
        view->attachDataContext(&data);
        view->resize(kWidth, kHeight);
        view->show();
        QCoreApplication::processEvents();
        source->show(view.get(), source->begin() + 3.4 * 86400, zoom);
    }

    ~Timeline() { view->detachDataContext(); }
};

void paintTimeline(benchmark::State& state, double zoom, bool cold)
{
    Timeline timeline(zoom);
    QWidget* viewport = timeline.view->viewport();
    QImage target(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    viewport->render(&target); // fills the strip cache
    for (auto _ : state) {
        if (cold)
            timeline.data.strips.clear();
        viewport->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["events"] = double(timeline.source->events().size());
    state.counters["width"] = target.width();
    // Everything was cached up front: painting found no preview or activity missing.
    state.counters["queued"] = double(timeline.data.previewRequests.entries().size() +
                                      timeline.data.activityRequests.entries().size());
}

void BM_TimelinePaintDayWarm(benchmark::State& state)
{
    paintTimeline(state, 86400, false);
}

void BM_TimelinePaintDayCold(benchmark::State& state)
{
    paintTimeline(state, 86400, true);
}

void BM_TimelinePaintWeekWarm(benchmark::State& state)
{
    paintTimeline(state, 7 * 86400, false);
}

void BM_TimelinePaintWeekCold(benchmark::State& state)
{
    paintTimeline(state, 7 * 86400, true);
}

void BM_PlainFillSameArea(benchmark::State& state)
{
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.fillRect(target.rect(), QColor(30, 30, 35));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

BENCHMARK(BM_PlainFillSameArea)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelinePaintDayWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelinePaintDayCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelinePaintWeekWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelinePaintWeekCold)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    useOffscreenUnlessSet();
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    auto* style = new OrbStyle;
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
    if (!runBenchmarks(argc, argv))
        return 1;
    return 0;
}
