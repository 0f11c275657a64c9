/*
 * Links bricks into a graph and moves memory blocks between them through a queue per brick.
 * SendData pushes into the data queues of the following bricks, SendCmd into the control queues of
 * the preceding bricks and owners; DoCtrl and DoData take one block each and hand it to the
 * virtual handlers. Connections are edited under one lock and published as snapshots that senders
 * read. A brick is deleted directly on the thread that serves its queue, and otherwise by a "Kill"
 * block sent to itself. Holders keep lists of children under a second process-wide lock and
 * destroy them when they go.
 */
#include "platform/diduda/brick.h"

#include "platform/diduda/brickholder.h"
#include "platform/diduda/brickqueue.h"
#include "platform/diduda/decoderbrick.h"
#include "platform/diduda/workerthread.h"
#include "platform/diduda/commandblock.h"
#include "platform/diduda/fourcc.h"

#include <QObject>
#include <QThread>

#include <algorithm>

namespace {

using QueueList = std::vector<std::shared_ptr<cBrickQueue>>;

// Connections change under one process-wide lock, so a neighbour cannot go away while a
// connection to it is being changed. Sending does not take it: it reads a snapshot.
std::mutex& topologyLock()
{
    static std::mutex m;
    return m;
}

// Guards mHolder of every brick and mChildren of every holder. The mutex is not recursive, so
// nothing that reaches forget() may run while it is held.
std::mutex& holdersLock()
{
    static std::mutex m;
    return m;
}

bool removeOne(std::vector<CBrick*>& list, CBrick* b)
{
    auto it = std::find(list.begin(), list.end(), b);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

bool contains(const std::vector<CBrick*>& list, CBrick* b)
{
    return std::find(list.begin(), list.end(), b) != list.end();
}

} // namespace

// Both ends record a connection: a brick in this one's prev has this one in its next, and owned
// pairs with owners. An edit has to change both sides under the same lock.
struct CBrick::Links
{
    // Guarded by topologyLock().
    std::vector<CBrick*> next;   // connected after this brick: receive its SendData
    std::vector<CBrick*> prev;   // this brick is connected after them: receive its SendCmd
    std::vector<CBrick*> owned;  // bricks this one owns: their SendCmd reaches it
    std::vector<CBrick*> owners; // bricks that own this one: receive its SendCmd

    std::mutex snapshotLock;
    // A published list is never changed, only replaced, so a sender can walk its copy without a
    // lock. Starting with empty lists spares senders a null test.
    std::shared_ptr<const QueueList> down = std::make_shared<QueueList>();
    std::shared_ptr<const QueueList> up = std::make_shared<QueueList>();
};

CBrick::CBrick() : mQueue(std::make_shared<cBrickQueue>(this)), mLinks(std::make_unique<Links>()) {}

CBrick::~CBrick()
{
    CBrickHolder::forget(this);
    CBrick::DisconnectFromAll();
    // Declared outside the locked scope so that the leftover blocks are released after the queue's
    // mutex is free.
    std::deque<cMemBlock> control, data;
    {
        std::lock_guard lock(mQueue->mutex);
        // Neighbours' snapshots and holders share the queue, so it can outlive the brick; the null
        // pointer tells it that the brick is gone.
        mQueue->brick = nullptr;
        mQueue->attention.store(true, std::memory_order_release);
        control.swap(mQueue->control);
        data.swap(mQueue->data);
    }
}

// Caller holds topologyLock(). The lists are built before snapshotLock is taken, so senders wait
// only for two pointer moves. A brick that is both a predecessor and an owner is listed twice in
// up and is sent each command twice.
void CBrick::rebuildSnapshots()
{
    auto down = std::make_shared<QueueList>();
    for (CBrick* b : mLinks->next)
        down->push_back(b->mQueue);
    auto up = std::make_shared<QueueList>();
    for (CBrick* b : mLinks->prev)
        up->push_back(b->mQueue);
    for (CBrick* b : mLinks->owners)
        up->push_back(b->mQueue);
    std::lock_guard lock(mLinks->snapshotLock);
    mLinks->down = std::move(down);
    mLinks->up = std::move(up);
}

// Handles one control block; true means that a block was taken, whatever its handler answered. The
// mutex is released before dispatch so that the handler can use this queue again, and the block is
// a local because the brick may not survive the call.
bool CBrick::DoCtrl()
{
    cMemBlock block;
    {
        std::lock_guard lock(mQueue->mutex);
        if (mQueue->control.empty())
            return false;
        block = std::move(mQueue->control.front());
        mQueue->control.pop_front();
    }
    dispatchControl(block); // may destroy this brick
    return true;
}

// Works as DoCtrl does, on the data queue.
bool CBrick::DoData()
{
    cMemBlock block;
    {
        std::lock_guard lock(mQueue->mutex);
        if (mQueue->data.empty())
            return false;
        block = std::move(mQueue->data.front());
        mQueue->data.pop_front();
    }
    dispatchData(block);
    return true;
}

void CBrick::dispatchData(const cMemBlock& block)
{
    if (block.GetType() == FOURCC("ntfy"))
        onNotify(block);
    else
        onData(block);
}

void CBrick::dispatchControl(const cMemBlock& block)
{
    if (block.GetType() == FOURCC("Kill"))
        kill();
    else
        onCtrl(block);
}

void CBrick::kill()
{
    // Leave the holder first, so that it cannot destroy this brick a second time.
    CBrickHolder::forget(this);
    // Requires a brick made with new. No member may be touched on the way back through
    // dispatchControl and DoCtrl.
    delete this;
}

// After B.ConnectAfter(A), A's down list holds B's queue and B's up list holds A's. A second
// identical connection is refused, while a brick may be connected after itself.
bool CBrick::ConnectAfter(CBrick* previous)
{
    if (!previous)
        return false;
    std::lock_guard lock(topologyLock());
    if (contains(mLinks->prev, previous))
        return false;
    mLinks->prev.push_back(previous);
    previous->mLinks->next.push_back(this);
    rebuildSnapshots();
    if (previous != this)
        previous->rebuildSnapshots();
    return true;
}

// Returns false when there was no such connection. A send that copied its snapshot earlier can
// still push to the former neighbour.
bool CBrick::DisconnectFrom(CBrick* previous)
{
    if (!previous)
        return false;
    std::lock_guard lock(topologyLock());
    if (!removeOne(mLinks->prev, previous))
        return false;
    removeOne(previous->mLinks->next, this);
    rebuildSnapshots();
    if (previous != this)
        previous->rebuildSnapshots();
    return true;
}

bool CBrick::ConnectOwned(CBrick* owned)
{
    if (!owned || owned == this)
        return false;
    std::lock_guard lock(topologyLock());
    if (contains(mLinks->owned, owned))
        return false;
    mLinks->owned.push_back(owned);
    owned->mLinks->owners.push_back(this);
    // Only the owned brick's snapshot changes: owners appear in its up list, but an owner's own
    // lists do not mention what it owns.
    owned->rebuildSnapshots();
    return true;
}

bool CBrick::DisconnectOwned(CBrick* owned)
{
    if (!owned)
        return false;
    std::lock_guard lock(topologyLock());
    if (!removeOne(mLinks->owned, owned))
        return false;
    removeOne(owned->mLinks->owners, this);
    owned->rebuildSnapshots();
    return true;
}

// Each loop walks one list of this brick and edits the opposite list of the neighbour, so even a
// self-connection does not alter the list being walked.
void CBrick::DisconnectFromAll()
{
    std::lock_guard lock(topologyLock());
    Links& l = *mLinks;
    std::vector<CBrick*> touched;
    for (CBrick* b : l.prev)
        if (removeOne(b->mLinks->next, this))
            touched.push_back(b);
    for (CBrick* b : l.next)
        if (removeOne(b->mLinks->prev, this))
            touched.push_back(b);
    for (CBrick* b : l.owned)
        if (removeOne(b->mLinks->owners, this))
            touched.push_back(b);
    // Owners are not marked as touched, since their snapshots never contained this brick.
    for (CBrick* b : l.owners)
        removeOne(b->mLinks->owned, this);
    l.prev.clear();
    l.next.clear();
    l.owned.clear();
    l.owners.clear();
    rebuildSnapshots();
    // A neighbour can be linked in several ways; removing duplicates rebuilds its snapshots once.
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (CBrick* b : touched)
        if (b != this)
            b->rebuildSnapshots();
}

bool CBrick::Create(const TBrickConfig& config)
{
    mConfig = config;
    // The queue gets its receiver before onCreate runs, so a derived brick can already rely on it
    // there.
    SetQueueConfig(mConfig);
    onCreate(config);
    return true;
}

void CBrick::SetStopped(bool stopped)
{
    std::lock_guard lock(mQueue->mutex);
    mQueue->stopped = stopped;
    mQueue->attention.store(true, std::memory_order_release);
    // Blocks may have gathered while the brick was stopped, so starting it schedules the queue at
    // once, under the mutex already held.
    if (!stopped)
        mQueue->scheduleLocked();
}

// The answer can be out of date as soon as the lock is released.
bool CBrick::HasNextBrick() const
{
    std::lock_guard lock(topologyLock());
    return !mLinks->next.empty();
}

bool CBrick::HasPreviousBrick() const
{
    std::lock_guard lock(topologyLock());
    return !mLinks->prev.empty();
}

uint32_t CBrick::GetSignature() const
{
    return mConfig.brickClass;
}
bool CBrick::IsKnownInput(const TContentDescriptor&) const
{
    return false;
}
bool CBrick::IsKnownOutput(const TContentDescriptor&) const
{
    return false;
}

// The flag given to push picks the queue: true for control, false for data.
bool CBrick::enqueueControl(const cMemBlock& block)
{
    return mQueue->push(true, cMemBlock(block));
}
bool CBrick::enqueueData(const cMemBlock& block)
{
    return mQueue->push(false, cMemBlock(block));
}

bool CBrick::onCtrl(const cMemBlock&)
{
    return false;
}
bool CBrick::onData(const cMemBlock&)
{
    return false;
}

// Passes the notification on downstream. In a ring A to B to A, the second arrival at A finds its
// mark and stops there instead of circling on.
bool CBrick::onNotify(const cMemBlock& block)
{
    if (!markVisited(block, this))
        return true; // it has passed here before: a cycle
    return SendData(block);
}

void CBrick::onCreate(const TBrickConfig&) {}

// Copies the anchor under the mutex and asks it outside. A brick without an anchor reports the
// default receiver.
cWorkerThreadReceiver* CBrick::GetReceiver() const
{
    std::shared_ptr<cReceiverAnchor> anchor;
    {
        std::lock_guard lock(mQueue->mutex);
        anchor = mQueue->anchor;
    }
    return anchor ? anchor->receiver() : cWorkerThread::DefaultReceiver();
}

// The copied pointer keeps the list and its queues alive even if a neighbour disconnects or dies
// meanwhile. The |= does not short-circuit, so each target is tried; the result is true if at
// least one accepted, and false with no targets.
bool CBrick::SendData(const cMemBlock& block)
{
    std::shared_ptr<const QueueList> targets;
    {
        std::lock_guard lock(mLinks->snapshotLock);
        targets = mLinks->down;
    }
    bool delivered = false;
    for (const auto& q : *targets)
        delivered |= q->push(false, cMemBlock(block));
    return delivered;
}

bool CBrick::SendCmd(const cMemBlock& block)
{
    std::shared_ptr<const QueueList> targets;
    {
        std::lock_guard lock(mLinks->snapshotLock);
        targets = mLinks->up;
    }
    bool delivered = false;
    for (const auto& q : *targets)
        delivered |= q->push(true, cMemBlock(block));
    return delivered;
}

void CBrick::SetQueueConfig(const TBrickConfig& config)
{
    cWorkerThreadReceiver* receiver = config.queue ? config.queue : cWorkerThread::DefaultReceiver();
    // The configured value is stored as given, so null stays null in mConfig although the default
    // receiver is used.
    mConfig.queue = config.queue;
    mQueue->setAnchor(receiver->anchor());
    // A brick that is also a QObject (timers, queued slots) must live where its handlers run.
    // A thread object stays where it is: its affinity belongs to whoever started it.
    auto* object = dynamic_cast<QObject*>(this);
    // Qt moves only an object without a parent, and only from the thread it lives in; in other
    // cases the object stays where it is.
    if (object && !qobject_cast<QThread*>(object) && !object->parent() &&
        object->thread() == QThread::currentThread() && receiver->thread() != object->thread())
        object->moveToThread(receiver->thread());
}

cMemBlock makeKillBlock()
{
    const uint8_t unused = 0;
    // The payload byte carries nothing: dispatchControl looks only at the block's type.
    return cCommandBlock<uint8_t, FOURCC("Kill")>(&unused);
}

void destroyBrick(CBrick* brick)
{
    if (!brick)
        return;
    if (auto* decoder = dynamic_cast<CDecoderBrick*>(brick)) {
        decoder->Destroy();
        return;
    }
    brick->destroyHereOrKill();
}

// Disconnecting first stops neighbours from picking this brick for new sends. On the serving
// thread the brick is deleted at once; elsewhere the queue is restarted, so that a stopped brick
// still gets to its "Kill". Callers must not use the brick afterwards in either case.
void CBrick::destroyHereOrKill()
{
    DisconnectFromAll();
    if (mQueue->servedHere()) {
        CBrickHolder::forget(this);
        delete this;
        return;
    }
    SetStopped(false);
    enqueueControl(makeKillBlock());
}

CBrickHolder::CBrickHolder() = default;

// A child may be going away on its own thread while the holder goes: it then waits in forget()
// for the holders' lock with its members still intact, so its queue can be taken here. After the
// lock only the queue is used for children served elsewhere: a "Kill" to a brick already gone is
// dropped by its queue.
CBrickHolder::~CBrickHolder()
{
    struct Child
    {
        CBrick* brick;
        CDecoderBrick* decoder;
        std::shared_ptr<cBrickQueue> queue;
    };
    std::vector<Child> children;
    {
        std::lock_guard lock(holdersLock());
        for (CBrick* c : mChildren) {
            children.push_back({c, dynamic_cast<CDecoderBrick*>(c), c->mQueue});
            // With the link cleared, the child's later forget() finds no holder and does nothing.
            c->mHolder = nullptr;
        }
        mChildren.clear();
    }
    // Runs after the lock is released, because destroying a child calls forget(), which takes the
    // same lock and would deadlock.
    for (const Child& c : children) {
        if (c.decoder)
            c.decoder->Destroy();
        else if (c.queue->servedHere())
            c.brick->destroyHereOrKill();
        else
            c.queue->push(true, makeKillBlock());
    }
}

// A brick has at most one holder: adding it here takes it out of the former one, and adding it
// again changes nothing.
void CBrickHolder::Add(CBrick* child)
{
    if (!child || child == this)
        return;
    std::lock_guard lock(holdersLock());
    if (child->mHolder == this)
        return;
    if (child->mHolder)
        removeOne(child->mHolder->mChildren, child);
    child->mHolder = this;
    mChildren.push_back(child);
}

// Gives the child up without destroying it. The pointer is followed only after it was found in the
// list.
bool CBrickHolder::Remove(CBrick* child)
{
    std::lock_guard lock(holdersLock());
    if (!removeOne(mChildren, child))
        return false;
    child->mHolder = nullptr;
    return true;
}

// Compares pointers only, so it may be asked about a brick that is already gone.
bool CBrickHolder::Holds(CBrick* child) const
{
    std::lock_guard lock(holdersLock());
    return contains(mChildren, child);
}

// Returns a copy; the lock no longer protects the bricks it points to once the call is over.
std::vector<CBrick*> CBrickHolder::Children() const
{
    std::lock_guard lock(holdersLock());
    return mChildren;
}

// Harmless for a brick without a holder, so kill() and the destructor that follows can both call
// it.
void CBrickHolder::forget(CBrick* child)
{
    std::lock_guard lock(holdersLock());
    if (child->mHolder) {
        removeOne(child->mHolder->mChildren, child);
        child->mHolder = nullptr;
    }
}

CDecoderBrick::CDecoderBrick() = default;
CDecoderBrick::~CDecoderBrick() = default;

void CDecoderBrick::Destroy()
{
    destroyHereOrKill();
}
