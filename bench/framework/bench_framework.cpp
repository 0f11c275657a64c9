// Blocks per second through a chain of four bricks on four receivers, against the same count
// handed through a plain mutex-guarded queue between four threads. The framework's target: the
// chain at no less than half the plain hand-off's rate (printed at the end).
#include "bench/support/ratereporter.h"
#include "platform/diduda/brick.h"
#include "platform/diduda/workerthread.h"
#include "platform/diduda/structblock.h"
#include "platform/diduda/fourcc.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using cItem = cStructBlock<uint64_t, FOURCC("bnch")>;
// Sends batches of small blocks through four stages, one thread per stage, and waits until the
// last stage has counted them all. One benchmark builds the stages from bricks, the other from
// plain queues, with the same block type and batch size. Both keep a running total of blocks sent
// and compare it with an atomic counter, which is not reset between iterations.
constexpr int kBatch = 20000;
constexpr int kStages = 4;

class CRelay : public CBrick
{
public:
    bool onData(const cMemBlock& block) override { return SendData(block); }
};

class CCounter : public CBrick
{
public:
    bool onData(const cMemBlock&) override
    {
        // The release here pairs with the acquire in waitFor.
        count.fetch_add(1, std::memory_order_release);
        return true;
    }
    std::atomic<int64_t> count{0};
};

// Yields instead of sleeping, so the end of a batch is noticed quickly. There is no timeout: the
// call returns when the target is reached.
void waitFor(const std::atomic<int64_t>& counter, int64_t target)
{
    while (counter.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

void BM_BrickChain(benchmark::State& state)
{
    std::vector<std::unique_ptr<cWorkerThread>> threads;
    std::vector<std::unique_ptr<CBrick>> bricks;
    for (int i = 0; i < kStages; ++i) {
        threads.push_back(std::make_unique<cWorkerThread>());
        threads.back()->create();
        // The first three stages relay and the fourth counts.
        bricks.push_back(i + 1 < kStages ? std::unique_ptr<CBrick>(std::make_unique<CRelay>())
                                         : std::unique_ptr<CBrick>(std::make_unique<CCounter>()));
        TBrickConfig c;
        c.queue = threads.back()->GetReceiver();
        bricks.back()->Create(c);
        if (i > 0)
            bricks[i]->ConnectAfter(bricks[i - 1].get());
    }
    auto* counter = static_cast<CCounter*>(bricks.back().get());
    int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const uint64_t v = uint64_t(i);
            bricks.front()->enqueueData(cItem(&v));
        }
        sent += kBatch;
        // Waiting inside the timed loop makes the figure cover delivery, not just queuing. The
        // target is cumulative: 20000 after the first iteration, 40000 after the second.
        waitFor(counter->count, sent);
    }
    state.SetItemsProcessed(sent);
    // The receivers are flushed while the bricks still exist, and the bricks are then destroyed
    // before the threads that serve them.
    for (auto& t : threads)
        t->GetReceiver()->Flush();
    bricks.clear();
}

// The plain hand-off: a deque, a mutex and a condition variable per stage.
class cPlainQueue
{
public:
    void push(cMemBlock block)
    {
        {
            // The lock ends before the notification, so the woken thread doesn't run straight into
            // a mutex still held here.
            std::lock_guard lock(mMutex);
            mItems.push_back(std::move(block));
        }
        mReady.notify_one();
    }
    cMemBlock pop()
    {
        std::unique_lock lock(mMutex);
        // The predicate handles both spurious wake-ups and a block pushed before the wait began.
        mReady.wait(lock, [&] { return !mItems.empty(); });
        cMemBlock b = std::move(mItems.front());
        mItems.pop_front();
        return b;
    }

private:
    std::mutex mMutex;
    std::condition_variable mReady;
    std::deque<cMemBlock> mItems;
};

void BM_PlainHandoff(benchmark::State& state)
{
    cPlainQueue queues[kStages];
    std::atomic<int64_t> count{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < kStages; ++s)
        threads.emplace_back([&, s] {
            for (;;) {
                cMemBlock b = queues[s].pop();
                // An empty block ends the stage. It is passed on first, so one marker stops all
                // the threads in turn, and as the queues keep their order, the blocks ahead of it
                // are handled before it.
                if (b.IsEmpty()) { // the end marker
                    if (s + 1 < kStages)
                        queues[s + 1].push(b);
                    return;
                }
                if (s + 1 < kStages)
                    queues[s + 1].push(std::move(b));
                else
                    count.fetch_add(1, std::memory_order_release);
            }
        });
    int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const uint64_t v = uint64_t(i);
            queues[0].push(cItem(&v));
        }
        sent += kBatch;
        waitFor(count, sent);
    }
    state.SetItemsProcessed(sent);
    // The threads refer to the queues and the counter on this stack frame, so they must be joined
    // before the function returns.
    queues[0].push(cMemBlock());
    for (auto& t : threads)
        t.join();
}

// Medians of several runs: the comparison should not hang on one unlucky run.
BENCHMARK(BM_BrickChain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5);
// The work happens on other threads, so wall-clock time is used; the main thread's CPU time would
// miss most of it.
BENCHMARK(BM_PlainHandoff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    cRateReporter reporter("items_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions, and the counter name given to the reporter is
    // the one SetItemsProcessed produces.
    reporter.PrintRatio("brick chain / plain hand-off", "BM_BrickChain", "BM_PlainHandoff", 0.5);
    benchmark::Shutdown();
    return 0;
}
