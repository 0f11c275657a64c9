#include "diduda/brickqueue.h"

#include "diduda/brick.h"
#include "diduda/workerthread.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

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

bool cBrickQueue::push(bool isControl, const cMemBlock& block)
{
    std::lock_guard lock(mutex);
    if (!brick)
        return false;
    (isControl ? control : data).push_back(block);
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
    // A serving loop in progress notices the change itself and hands over.
    if (!running) {
        scheduled = false;
        scheduleLocked();
    }
}

void cBrickQueue::serve(cReceiverAnchor* self, uint64_t gen)
{
    std::unique_lock lock(mutex);
    if (gen != generation)
        return; // the receiver changed while this event was on its way
    for (int served = 0;; ++served) {
        if (!brick || stopped || (control.empty() && data.empty())) {
            scheduled = false;
            return;
        }
        if (anchor.get() != self) {
            scheduled = false;
            scheduleLocked();
            return;
        }
        if (served == kBatch) {
            if (!self->post(shared_from_this(), generation))
                scheduled = false;
            return;
        }
        CBrick* b = brick;
        const bool isControl = !control.empty();
        running = true;
        lock.unlock();
        if (isControl)
            b->DoCtrl();
        else
            b->DoData();
        lock.lock();
        running = false;
    }
}

bool serveQueueEvent(QEvent* e, cReceiverAnchor* self)
{
    if (e->type() != kServeEvent)
        return false;
    auto* ev = static_cast<cServeEvent*>(e);
    ev->queue->serve(self, ev->generation);
    return true;
}
