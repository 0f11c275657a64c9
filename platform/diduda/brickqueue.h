#pragma once

// Inner working of the framework: a brick's two queues and the receiver they are served by.
// Not for bricks.

#include "platform/diduda/memblock.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class CBrick;
class cBrickQueue;
class cWorkerThreadReceiver;

// Outlives its receiver, so a queue never posts to a receiver that is gone.
class cReceiverAnchor
{
public:
    // Queues made ready by the receiver's own thread served in a row before the thread returns
    // to its event loop.
    static constexpr int kReadyTurns = 64;

    explicit cReceiverAnchor(cWorkerThreadReceiver* r) : mReceiver(r) {}

    // Asks the receiver to serve the queue; false when the receiver is gone. Asked by the
    // receiver's thread while it serves queues, the queue joins the ready list instead of
    // getting an event of its own.
    bool post(const std::shared_ptr<cBrickQueue>& queue, uint64_t generation);
    // Always through an event, so that the thread's other work gets a turn first.
    bool postToLoop(const std::shared_ptr<cBrickQueue>& queue, uint64_t generation);
    cWorkerThreadReceiver* receiver();
    void detach();

    // Run by the receiver's thread: a queue's event, then the ready list; the drain event.
    void serveFromEvent(const std::shared_ptr<cBrickQueue>& queue, uint64_t generation);
    void drain();

private:
    struct TReady
    {
        std::shared_ptr<cBrickQueue> queue;
        uint64_t generation = 0;
    };
    void enterServing();
    void leaveServing();
    void serveReady();
    void postDrainLocked();

    std::mutex mMutex;
    cWorkerThreadReceiver* mReceiver;
    std::deque<TReady> mReady;
    std::thread::id mServingThread;
    int mServing = 0;          // serving depth of the receiver's thread
    bool mDrainPosted = false; // a drain event is on its way: the ready list is never forgotten
};

// A brick's queues. Senders hold it by shared pointer, so a block sent to a brick that has just
// gone is dropped instead of reaching freed memory.
class cBrickQueue : public std::enable_shared_from_this<cBrickQueue>
{
public:
    static constexpr int kBatch = 64; // blocks served before other work of the thread gets a turn
    static constexpr int kLingerMicroseconds = 20;
    static constexpr int kSpinMicroseconds = 2; // of the linger, before the thread sleeps

    explicit cBrickQueue(CBrick* b) : brick(b) {}

    bool push(bool control, cMemBlock&& block);
    // Caller holds mutex.
    void scheduleLocked();
    void setAnchor(std::shared_ptr<cReceiverAnchor> a);
    // Run by the receiver's thread.
    void serve(cReceiverAnchor* self, uint64_t generation);
    // True when no other thread can be running the brick's handlers: the calling thread is its
    // receiver's, or nothing serves it (never scheduled, or its receiver is gone).
    bool servedHere();
    bool lingerForWork(std::unique_lock<std::mutex>& lock);

    std::mutex mutex;
    CBrick* brick;                           // null once the brick is gone
    std::deque<cMemBlock> control;           // commands
    std::deque<cMemBlock> data;              // data blocks and notifications
    std::shared_ptr<cReceiverAnchor> anchor; // null until first needed
    uint64_t generation = 0;                 // a receiver change makes events in flight stale
    bool scheduled = false;                  // an event is in flight or the queue is being served
    bool running = false;                    // a handler of the brick runs now
    bool stopped = false;
    // Set under the mutex whenever a data batch being served should stop early: a command arrived,
    // the brick stopped, moved to another receiver or went away.
    std::atomic<bool> attention{false};
    std::atomic<uint64_t> pushes{0}; // blocks ever pushed, for a serving loop waiting briefly
    std::condition_variable pushed;  // signalled by a push while the serving loop waits
    bool lingering = false;          // the serving loop waits on `pushed`
    std::thread::id server;          // the thread that served the queue last
    bool lastPushLocal = false;      // the last block came from that thread
};

class QEvent;

// The receiver's event handler for queue events; false for other events.
bool serveQueueEvent(QEvent* e, cReceiverAnchor* self);
