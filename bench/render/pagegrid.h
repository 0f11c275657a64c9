#pragma once

// The page the rendering benchmarks compose: 4 x 4 windows of video frames on a 1920 x 1080
// screen, and the counters that give the time per composed frame.
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <vector>

namespace pagegrid {

constexpr int kColumns = 4;
constexpr int kRows = 4;
constexpr int kFrames = kColumns * kRows;
inline const QSize kFrameSize(704, 576);
inline const QSize kScreenSize(1920, 1080);

// A page of frames, each of its own colour with a white block; shift moves the blocks, so that a
// page with another shift holds new pictures.
inline std::vector<QImage> makeFrames(const QSize& size, int shift = 0)
{
    std::vector<QImage> v;
    for (int i = 0; i < kFrames; ++i) {
        QImage f(size, QImage::Format_RGB32);
        QPainter p(&f);
        p.fillRect(f.rect(), QColor::fromHsv(i * 360 / kFrames, 200, 220));
        p.fillRect(QRect(i * 20 + shift, 100, 300, 200), Qt::white);
        v.push_back(f);
    }
    return v;
}

// The screen rectangle of window i.
inline QRect cell(int i)
{
    const int w = kScreenSize.width() / kColumns;
    const int h = kScreenSize.height() / kRows;
    return QRect((i % kColumns) * w, (i / kColumns) * h, w, h);
}

// Frames per second and the time per frame (a page holds kFrames frames).
inline void countFrames(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["per_frame"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

} // namespace pagegrid
