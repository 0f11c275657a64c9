#include "platform/diduda/brickqueue.h"

#include "platform/diduda/brick.h"
#include "platform/diduda/workerthread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace {

const QEvent::Type kServeEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kDrainEvent = QEvent::Type(QEvent::registerEventType());

// Tells the core that it is in a spin loop, which spares the sibling hyper-thread.
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

class cServeEvent final : public QEvent
{
public:
    cServeEvent(std::shared_ptr<cBrickQueue> q, uint64_t g)
        : QEvent(kServeEvent), queue(std::move(q)), generation(g)
    {
    }
    std::shared_ptr<cBrickQueue> queue;
    uint64_t generation;
};

} // namespace

bool cReceiverAnchor::post(const std::shared_ptr<cBrickQueue>& queue, uint64_t generation)
{
    std::lock_guard lock(mMutex);
    if (!mReceiver)
        return false;
    // A brick handing blocks to a neighbour on the same thread: an event each would cost more
    // than serving the blocks. The drain event makes sure that a nested event loop, or the loop
    // after a long row, still serves the list.
    if (mServing > 0 && std::this_thread::get_id() == mServingThread) {
        mReady.push_back({queue, generation});
        postDrainLocked();
        return true;
    }
    QCoreApplication::postEvent(mReceiver, new cServeEvent(queue, generation));
    return true;
}

bool cReceiverAnchor::postToLoop(const std::shared_ptr<cBrickQueue>& queue, uint64_t generation)
{
    std::lock_guard lock(mMutex);
    if (!mReceiver)
        return false;
    QCoreApplication::postEvent(mReceiver, new cServeEvent(queue, generation));
    return true;
}

void cReceiverAnchor::enterServing()
{
    std::lock_guard lock(mMutex);
    ++mServing;
    mServingThread = std::this_thread::get_id();
}

void cReceiverAnchor::leaveServing()
{
    std::lock_guard lock(mMutex);
    --mServing;
}

void cReceiverAnchor::serveReady()
{
    for (int turn = 0; turn < kReadyTurns; ++turn) {
        TReady next;
        {
            std::lock_guard lock(mMutex);
            if (mReady.empty())
                return;
            next = std::move(mReady.front());
            mReady.pop_front();
        }
        next.queue->serve(this, next.generation);
    }
}

void cReceiverAnchor::serveFromEvent(const std::shared_ptr<cBrickQueue>& queue, uint64_t generation)
{
    enterServing();
    queue->serve(this, generation);
    serveReady();
    leaveServing();
}

void cReceiverAnchor::drain()
{
    {
        std::lock_guard lock(mMutex);
        mDrainPosted = false;
    }
    enterServing();
    serveReady();
    leaveServing();
    std::lock_guard lock(mMutex);
    if (!mReady.empty() && mReceiver)
        postDrainLocked();
}

// Caller holds the lock.
void cReceiverAnchor::postDrainLocked()
{
    if (mDrainPosted)
        return;
    mDrainPosted = true;
    QCoreApplication::postEvent(mReceiver, new QEvent(kDrainEvent));
}

cWorkerThreadReceiver* cReceiverAnchor::receiver()
{
    std::lock_guard lock(mMutex);
    return mReceiver;
}

void cReceiverAnchor::detach()
{
    std::deque<TReady> dropped; // its queues hold this anchor: released outside the lock
    std::lock_guard lock(mMutex);
    mReceiver = nullptr;
    dropped.swap(mReady);
}

bool cBrickQueue::push(bool isControl, cMemBlock&& block)
{
    std::unique_lock lock(mutex);
    if (!brick)
        return false;
    pushes.fetch_add(1, std::memory_order_release);
    lastPushLocal = std::this_thread::get_id() == server;
    if (isControl) {
        control.push_back(std::move(block));
        attention.store(true, std::memory_order_release);
    } else {
        data.push_back(std::move(block));
    }
    scheduleLocked();
    const bool wake = lingering;
    lock.unlock();
    if (wake)
        pushed.notify_one();
    return true;
}

void cBrickQueue::scheduleLocked()
{
    if (scheduled || stopped || !brick || (control.empty() && data.empty()))
        return;
    if (!anchor)
        anchor = cWorkerThread::DefaultReceiver()->anchor();
    if (anchor->post(shared_from_this(), generation))
        scheduled = true;
}

void cBrickQueue::setAnchor(std::shared_ptr<cReceiverAnchor> a)
{
    std::lock_guard lock(mutex);
    if (anchor == a)
        return;
    anchor = std::move(a);
    ++generation;
    attention.store(true, std::memory_order_release);
    // A serving loop in progress notices the change itself and hands over.
    if (!running) {
        scheduled = false;
        scheduleLocked();
    }
}

// Commands one at a time; data in batches taken under one lock, handed back when something
// needs attention before the batch is done.
void cBrickQueue::serve(cReceiverAnchor* self, uint64_t gen)
{
    std::unique_lock lock(mutex);
    if (gen != generation)
        return; // the receiver changed while this event was on its way
    server = std::this_thread::get_id();
    std::vector<cMemBlock> batch;
    for (int served = 0;;) {
        if (brick && !stopped && control.empty() && data.empty() && served < kBatch && lingerForWork(lock))
            continue;
        if (!brick || stopped || (control.empty() && data.empty())) {
            scheduled = false;
            return;
        }
        if (anchor.get() != self) {
            scheduled = false;
            scheduleLocked();
            return;
        }
        if (served >= kBatch) {
            if (!self->postToLoop(shared_from_this(), generation))
                scheduled = false;
            return;
        }
        CBrick* b = brick;
        attention.store(false, std::memory_order_relaxed);
        running = true;
        if (!control.empty()) {
            cMemBlock block = std::move(control.front());
            control.pop_front();
            lock.unlock();
            b->dispatchControl(block); // may destroy the brick
            block.Release();
            lock.lock();
            running = false;
            ++served;
            continue;
        }
        const size_t n = std::min(data.size(), size_t(kBatch - served));
        for (size_t i = 0; i < n; ++i) {
            batch.push_back(std::move(data.front()));
            data.pop_front();
        }
        lock.unlock();
        size_t done = 0;
        while (done < n) {
            b->dispatchData(batch[done]);
            batch[done++].Release();
            if (attention.load(std::memory_order_acquire))
                break;
        }
        lock.lock();
        running = false;
        served += int(done);
        if (done < n && brick)
            data.insert(data.begin(), std::make_move_iterator(batch.begin() + ptrdiff_t(done)),
                        std::make_move_iterator(batch.end()));
        batch.clear();
    }
}

// A queue that has just run dry often gets its next block a few microseconds later (a chain of
// bricks streaming); waiting that long is far cheaper than going idle and being woken through
// the event loop. A short spin catches a block that is on its way; then the thread sleeps on the
// queue's condition until a push or the end of the linger. A queue last fed from its own thread
// (bricks sharing one receiver) cannot get a block while that thread waits, so it does not
// linger at all. Called with the lock held; returns with it held, true when work arrived.
bool cBrickQueue::lingerForWork(std::unique_lock<std::mutex>& lock)
{
    if (lastPushLocal)
        return false;
    const uint64_t seen = pushes.load(std::memory_order_relaxed);
    running = true; // a receiver change meanwhile is handed over by the serving loop, as during a handler
    const auto start = std::chrono::steady_clock::now();
    lock.unlock();
    const auto spinUntil = start + std::chrono::microseconds(kSpinMicroseconds);
    bool arrived = false;
    do {
        for (int i = 0; i < 32 && !arrived; ++i) {
            cpuRelax();
            arrived = pushes.load(std::memory_order_acquire) != seen;
        }
    } while (!arrived && std::chrono::steady_clock::now() < spinUntil);
    lock.lock();
    if (!arrived) {
        lingering = true;
        pushed.wait_until(lock, start + std::chrono::microseconds(kLingerMicroseconds), [&] {
            return pushes.load(std::memory_order_relaxed) != seen || !brick || stopped;
        });
        lingering = false;
    }
    running = false;
    return !(control.empty() && data.empty());
}

bool cBrickQueue::servedHere()
{
    std::shared_ptr<cReceiverAnchor> a;
    {
        std::lock_guard lock(mutex);
        a = anchor;
    }
    cWorkerThreadReceiver* r = a ? a->receiver() : nullptr;
    return !r || r->thread() == QThread::currentThread();
}

bool serveQueueEvent(QEvent* e, cReceiverAnchor* self)
{
    if (e->type() == kDrainEvent) {
        self->drain();
        return true;
    }
    if (e->type() != kServeEvent)
        return false;
    auto* ev = static_cast<cServeEvent*>(e);
    self->serveFromEvent(ev->queue, ev->generation);
    return true;
}
