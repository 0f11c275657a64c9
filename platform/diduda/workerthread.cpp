/*
 * Gives queued work a thread to be served in. A worker thread runs a Qt event loop, and the
 * receiver moved into it gets queue events and flush markers through that loop. A flush posts a
 * marker behind the waiting work and waits until the receiver has handled it. Starting is a
 * handshake on a semaphore, so the creator goes on only after the start hook has run.
 */
#include "platform/diduda/workerthread.h"

#include "platform/diduda/brickqueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QSemaphore>

#include <condition_variable>
#include <mutex>

namespace {

const QEvent::Type kFlushEvent = QEvent::Type(QEvent::registerEventType());

// Shared by the waiting caller and the marker event, because a wait that times out leaves the
// marker queued after its caller has gone on.
struct FlushState
{
    std::mutex mutex;
    std::condition_variable done;
    bool reached = false;
};

class cFlushEvent final : public QEvent
{
public:
    explicit cFlushEvent(std::shared_ptr<FlushState> s) : QEvent(kFlushEvent), state(std::move(s)) {}
    std::shared_ptr<FlushState> state;
};

} // namespace

cWorkerThreadReceiver::cWorkerThreadReceiver(QObject* parent)
    : QObject(parent), mAnchor(std::make_shared<cReceiverAnchor>(this))
{
}

cWorkerThreadReceiver::~cWorkerThreadReceiver()
{
    // The anchor is shared and may outlive the receiver, so it is detached before the object goes
    // away.
    mAnchor->detach();
}

bool cWorkerThreadReceiver::event(QEvent* e)
{
    if (serveQueueEvent(e, mAnchor.get()))
        return true;
    if (e->type() == kFlushEvent) {
        auto* ev = static_cast<cFlushEvent*>(e);
        std::lock_guard lock(ev->state->mutex);
        ev->state->reached = true;
        ev->state->done.notify_all();
        return true;
    }
    return QObject::event(e);
}

bool cWorkerThreadReceiver::Flush(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    auto state = std::make_shared<FlushState>();
    // Low priority: the marker is handled only once no ordinary work is waiting for this receiver.
    QCoreApplication::postEvent(this, new cFlushEvent(state), Qt::LowEventPriority);
    if (thread() == QThread::currentThread()) {
        while (!deadline.hasExpired()) {
            // The mutex is taken only after this call, because handling the marker locks the same
            // mutex on this very thread.
            QCoreApplication::sendPostedEvents(this, 0);
            std::lock_guard lock(state->mutex);
            if (state->reached)
                return true;
        }
        return false;
    }
    std::unique_lock lock(state->mutex);
    if (timeoutMs < 0) {
        state->done.wait(lock, [&] { return state->reached; });
        return true;
    }
    return state->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state->reached; });
}

cWorkerThread::cWorkerThread(QObject* parent)
    : QThread(parent), mReceiver(std::make_unique<cWorkerThreadReceiver>()),
      mStarted(std::make_unique<QSemaphore>())
{
    // Only an object without a parent can move to another thread, so the receiver is built with
    // none.
    mReceiver->moveToThread(this);
}

cWorkerThread::~cWorkerThread()
{
    if (isRunning()) {
        quit();
        wait();
    }
    // The thread is over; the receiver's pending events go with it.
    mReceiver.reset();
}

bool cWorkerThread::create()
{
    if (isRunning())
        return true;
    start();
    mStarted->acquire();
    return isRunning();
}

void cWorkerThread::OnThreadStart() {}

void cWorkerThread::run()
{
    OnThreadStart();
    mStarted->release();
    exec();
}

cWorkerThreadReceiver* cWorkerThread::DefaultReceiver()
{
    struct DefaultThread
    {
        cWorkerThread thread;
        DefaultThread()
        {
            thread.setObjectName(QStringLiteral("brick default"));
            thread.create();
        }
    };
    // A local static is built once even when several threads make the first call together; the
    // others wait until create() has returned.
    static DefaultThread instance;
    return instance.thread.GetReceiver();
}
