#include "diduda/brickqueue.h"

#include "diduda/brick.h"
#include "diduda/workerthread.h"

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
    QCoreApplication::postEvent(mReceiver, new cServeEvent(queue, generation));
    return true;
}

cWorkerThreadReceiver* cReceiverAnchor::receiver()
{
    std::lock_guard lock(mMutex);
    return mReceiver;
}

void cReceiverAnchor::detach()
{
    std::lock_guard lock(mMutex);
    mReceiver = nullptr;
}

bool cBrickQueue::push(bool isControl, cMemBlock&& block)
{
    std::lock_guard lock(mutex);
    if (!brick)
        return false;
    pushes.fetch_add(1, std::memory_order_release);
    if (isControl) {
        control.push_back(std::move(block));
        attention.store(true, std::memory_order_release);
    } else {
        data.push_back(std::move(block));
    }
    scheduleLocked();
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
            if (!self->post(shared_from_this(), generation))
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
// the event loop. Called with the lock held; returns with it held, true when work arrived.
bool cBrickQueue::lingerForWork(std::unique_lock<std::mutex>& lock)
{
    const uint64_t seen = pushes.load(std::memory_order_relaxed);
    running = true; // a receiver change meanwhile is handed over by the serving loop, as during a handler
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kLingerMicroseconds);
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        arrived = pushes.load(std::memory_order_acquire) != seen;
    }
    lock.lock();
    running = false;
    return arrived && !(control.empty() && data.empty());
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
    if (e->type() != kServeEvent)
        return false;
    auto* ev = static_cast<cServeEvent*>(e);
    ev->queue->serve(self, ev->generation);
    return true;
}
