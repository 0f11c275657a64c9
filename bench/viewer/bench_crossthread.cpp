// Calls from the GUI thread into a busy engine thread: latency of each of 100,000 blocking calls
// through Computator, beside the same calls through QMetaObject::invokeMethod with a blocking
// queued connection, in the same run. The engine thread's loop is kept busy meanwhile by a feeder
// that keeps a few work items of 20 us queued in it at all times. Reported per variant: p50, p99
// and max latency in microseconds and the number of calls that took 500 ms or more (target: 0).
#include "viewer/channels/computator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 100000;
constexpr int kQueuedWork = 4;
constexpr auto kWorkItem = std::chrono::microseconds(20);
constexpr auto kStall = std::chrono::milliseconds(500);

void spin(std::chrono::microseconds length)
{
    const auto until = Clock::now() + length;
    while (Clock::now() < until) {
    }
}

// The engine thread with its loop kept busy by a feeder thread.
class BusyEngine
{
public:
    BusyEngine()
    {
        target.moveToThread(&thread);
        thread.start();
        feeder = std::thread([this] {
            while (!stop.load(std::memory_order_acquire)) {
                if (pending.load(std::memory_order_acquire) >= kQueuedWork) {
                    std::this_thread::yield();
                    continue;
                }
                pending.fetch_add(1, std::memory_order_acq_rel);
                QMetaObject::invokeMethod(
                    &target, [this] {
                        spin(kWorkItem);
                        ++served;
                        pending.fetch_sub(1, std::memory_order_acq_rel);
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    ~BusyEngine()
    {
        stop.store(true, std::memory_order_release);
        feeder.join();
        thread.quit();
        thread.wait();
    }

    QThread thread;
    QObject target;
    int counter = 0; // touched in the engine thread only
    int served = 0;  // likewise

private:
    std::thread feeder;
    std::atomic<bool> stop{false};
    std::atomic<int> pending{0};
};

struct Summary
{
    const char* name;
    double p50 = 0, p99 = 0, max = 0;
    int stalls = 0;
};
std::vector<Summary> gSummaries;

template <class Call>
void measure(benchmark::State& state, const char* name, Call call)
{
    BusyEngine engine;
    std::vector<double> latencies(kCalls);
    int stalls = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            const auto start = Clock::now();
            const int got = call(engine);
            const auto took = Clock::now() - start;
            benchmark::DoNotOptimize(got);
            latencies[size_t(i)] = std::chrono::duration<double, std::micro>(took).count();
            stalls += took >= kStall ? 1 : 0;
        }
    }
    std::sort(latencies.begin(), latencies.end());
    Summary s{name};
    s.p50 = latencies[kCalls / 2];
    s.p99 = latencies[size_t(kCalls * 99 / 100)];
    s.max = latencies.back();
    s.stalls = stalls;
    gSummaries.push_back(s);
    state.counters["p50_us"] = s.p50;
    state.counters["p99_us"] = s.p99;
    state.counters["max_us"] = s.max;
    state.counters["stalls_500ms"] = s.stalls;
    state.SetItemsProcessed(kCalls);
}

void BM_Computator(benchmark::State& state)
{
    measure(state, "Computator", [](BusyEngine& e) {
        return Computator<int>::call(&e.target, "bench", [&e] { return ++e.counter; });
    });
}

void BM_BlockingQueuedInvoke(benchmark::State& state)
{
    measure(state, "invokeMethod(BlockingQueued)", [](BusyEngine& e) {
        int result = 0;
        QMetaObject::invokeMethod(&e.target, [&e] { return ++e.counter; }, Qt::BlockingQueuedConnection, &result);
        return result;
    });
}

} // namespace

BENCHMARK(BM_Computator)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockingQueuedInvoke)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-30s %10s %10s %12s %14s\n", "calls into a busy thread", "p50 us", "p99 us", "max us",
                ">= 500 ms");
    for (const Summary& s : gSummaries)
        std::printf("%-30s %10.1f %10.1f %12.1f %14d\n", s.name, s.p50, s.p99, s.max, s.stalls);
    benchmark::Shutdown();
    return 0;
}
