// Scrolling a pass table of a million rows: rows per second read from the file through the
// model (every column and colour of a row, as a view paints it), through a table view painting
// page after page, and beside it the same file read with cat.
#include "apps/parking/models/scanmodel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace {

// Shared by the file build, the row wrap and cat's rate, so the three stay in step when it
// changes.
constexpr int kRows = 1000000;

// Builds the file on the first call and returns the same path afterwards. The folder is declared
// before the name because the lambda writes into it; as a static it lives until exit, when the
// file goes with it.
const QString& tableFile()
{
    static QTemporaryDir dir;
    static const QString name = [] {
        const QString n = dir.path() + "/million.tpp";
        QFile f(n);
        f.open(QIODevice::WriteOnly);
        QByteArray block;
        for (int i = 0; i < kRows; ++i) {
            Scan s;
            s.setTime(QDateTime::fromSecsSinceEpoch(1700000000 + i));
            // Padded to three digits and repeating every 1000 rows: row 1007 gives A007BC77.
            s.setNumber(QStringLiteral("A%1BC77").arg(i % 1000, 3, 10, QLatin1Char('0')));
            s.setInList(i % 2);
            s.setGranted(i % 3);
            s.setComment(QStringLiteral("{%1}Pass %2").arg(i % 7).arg(i));
            block += s.toBytes();
            // Writes go out in blocks of at least 4 MiB, so the whole table is never held in
            // memory.
            if (block.size() >= (4 << 20)) {
                f.write(block);
                block.clear();
            }
        }
        // The remainder that never reached the 4 MiB mark.
        f.write(block);
        return n;
    }();
    return name;
}

void BM_ModelRows(benchmark::State& state)
{
    ScanModel model(tableFile(), nullptr);
    int row = 0;
    for (auto _ : state) {
        for (int c = 0; c < ScanModel::Columns; ++c) {
            const QModelIndex cell = model.cellIndex(row, c);
            benchmark::DoNotOptimize(model.data(cell, Qt::DisplayRole));
            benchmark::DoNotOptimize(model.data(cell, Qt::BackgroundRole));
            benchmark::DoNotOptimize(model.data(cell, Qt::ForegroundRole));
        }
        // One iteration reads one row, which lets the iteration count serve as the row count
        // below; past the last row it starts again at 0.
        row = (row + 1) % kRows;
    }
    state.counters["rows/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelRows)->Unit(benchmark::kMicrosecond);

void BM_ViewScroll(benchmark::State& state)
{
    ScanModel model(tableFile(), nullptr);
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.resize(1000, 700);
    view.show();
    QScrollBar* bar = view.verticalScrollBar();
    // Taken after show(), once the view has its geometry; at least 1, or the scroll would never
    // advance.
    const int page = qMax(1, bar->pageStep());
    int at = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        bar->setValue(at);
        // grab() paints synchronously, so each page is drawn inside the iteration without an event
        // loop.
        benchmark::DoNotOptimize(view.viewport()->grab());
        rows += page;
        // The lower bound of 1 keeps the modulo from dividing by zero when there is nothing to
        // scroll.
        at = (at + page) % qMax(1, bar->maximum());
    }
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["rows/page"] = page;
}
BENCHMARK(BM_ViewScroll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatFile(benchmark::State& state)
{
    const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
    if (cat.isEmpty()) {
        state.SkipWithError("cat missing");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(cat, {tableFile()});
        p.waitForFinished(-1);
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * qint64(kRows) * Scan::kSize);
}
// Real time, because the reading happens in a child process whose CPU time is not counted here.
BENCHMARK(BM_CatFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plug-in on construction; a non-empty
    // value from the caller is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
