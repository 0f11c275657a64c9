// "Kill", destroyBrick and the single ownership of held bricks.
#include "tests/support/testenv.h"
#include "tests/platform/diduda/blocks.h"
#include "tests/platform/diduda/fixture.h"

#include "platform/diduda/brickholder.h"
#include "platform/diduda/decoderbrick.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Kind = CProbeBrick::Kind;

// Waits until a condition holds, woken by whoever changes it.
class Signal
{
public:
    // Runs the change under the mutex that waitUntil holds while testing its condition, so a
    // change cannot slip in between a waiter's test and its sleep.
    template <class Change> void change(Change&& what)
    {
        // Notified under the lock: a waiter that then destroys the owner cannot do so before
        // the notification is out.
        std::lock_guard lock(mMutex);
        what();
        mChanged.notify_all();
    }
    template <class Pred> bool waitUntil(Pred ready)
    {
        std::unique_lock lock(mMutex);
        // Tests the condition first and after each wake-up, so an early change or a stray wake-up
        // does no harm. On timeout it returns the condition's value at that moment.
        return mChanged.wait_for(lock, std::chrono::milliseconds(ovtest::kPatienceMs), ready);
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
};

// Counts destructions and records the thread each ran on.
struct Graveyard
{
    std::atomic<int> deaths{0};
    std::atomic<Qt::HANDLE> lastThread{nullptr};
    std::atomic<bool> diedAfterItsHandler{false};
    Signal signal;
    bool waitFor(int n)
    {
        return signal.waitUntil([&] { return deaths >= n; });
    }
};

// Wraps a brick class so that its end can be observed and its data handler held open. The
// Graveyard is kept by reference and must outlive the brick.
template <class Base> class CMortal : public Base
{
public:
    explicit CMortal(Graveyard& g) : mGrave(g) {}
    ~CMortal() override
    {
        mGrave.lastThread = QThread::currentThreadId();
        // True when no data handler ran or the last one got through; false when the brick dies
        // with its handler entered but not finished.
        mGrave.diedAfterItsHandler = mEntered == mHandled;
        // Counted last, so a waiter that sees the new count also sees the two values stored above.
        mGrave.signal.change([&] { ++mGrave.deaths; });
    }
    bool onData(const cMemBlock& b) override
    {
        mEntered = true;
        // The flag is already set; the empty change only takes the lock and wakes the waiter,
        // which then finds it true.
        mHandlerStarted.change([] {});
        if (mSlow)
            // Holds the handler until the test has asked for the brick's end.
            mRelease.waitUntil([&] { return mReleased.load(); });
        mHandled = true;
        return Base::onData(b);
    }
    void release()
    {
        mRelease.change([&] { mReleased = true; });
    }
    void Start(cWorkerThreadReceiver* r)
    {
        TBrickConfig c;
        c.queue = r;
        this->Create(c);
    }
    Graveyard& mGrave;
    std::atomic<bool> mSlow{false};
    std::atomic<bool> mEntered{false};
    std::atomic<bool> mHandled{false};
    std::atomic<bool> mReleased{false};
    Signal mHandlerStarted;
    Signal mRelease;
};

using cMortalBrick = CMortal<CBrick>;
using cMortalHolder = CMortal<CBrickHolder>;

using cPooled = cStructBlock<uint64_t, FOURCC("kil1")>;

TEST_F(BrickThreads, KillDestroysTheBrickAndReleasesWhatWasQueued)
{
    Graveyard grave;
    auto* brick = new cMortalBrick(grave);
    brick->Start(receiver(0));
    // Held until everything is queued, so the kill meets ten waiting blocks.
    brick->SetStopped(true);
    std::vector<cPooled> blocks;
    // Extra sizes 0 to 72 give ten payloads of 8 to 80 bytes, so the nodes returned are of
    // different sizes.
    for (int i = 0; i < 10; ++i)
        blocks.emplace_back(nullptr, i * 8);
    // Counted while the ten blocks are in use, so any rise afterwards comes from blocks released
    // later.
    const size_t freeBefore = cPooled::node::FreeNodeCount();
    for (const cPooled& b : blocks)
        brick->enqueueData(b);
    blocks.clear(); // the queue holds the only references now
    // Commands are served before waiting data, so the brick dies with its data still queued and
    // has to release it unhandled.
    brick->enqueueControl(makeKillBlock());
    brick->SetStopped(false);
    ASSERT_TRUE(grave.waitFor(1));
    EXPECT_EQ(grave.lastThread.load(), threadId(0));
    // The death is counted before the base destructor has run. The flush lets the destruction
    // finish before the pool is counted.
    flushAll();
    EXPECT_EQ(cPooled::node::FreeNodeCount(), freeBefore + 10); // every queued block went home
}

TEST_F(BrickThreads, SendingToABrickBeingKilledIsHarmless)
{
    Graveyard grave;
    auto* sender = make(1);
    auto* victim = new cMortalBrick(grave);
    victim->Start(receiver(0));
    victim->ConnectAfter(sender);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> sent{0};
    Signal progress;
    std::thread flood([&] {
        for (uint32_t i = 0; !stop; ++i) {
            sender->PushDown(seqBlock(0, i));
            progress.change([&] { ++sent; });
        }
    });
    // The kill arrives while blocks flow, and blocks go on flowing after the victim has gone.
    ASSERT_TRUE(progress.waitUntil([&] { return sent >= 100; }));
    victim->enqueueControl(makeKillBlock());
    // Stored, not asserted at once: a failed ASSERT leaves the test, and destroying a std::thread
    // that was not joined ends the program.
    const bool died = grave.waitFor(1);
    const uint32_t sentAtDeath = sent;
    // A hundred more sends after the death show that the sender neither blocks nor fails once its
    // neighbour has gone.
    const bool floodedAfter = progress.waitUntil([&] { return sent >= sentAtDeath + 100; });
    stop = true;
    flood.join();
    ASSERT_TRUE(died);
    ASSERT_TRUE(floodedAfter);
    EXPECT_FALSE(sender->HasNextBrick()); // a dying brick leaves its connections
}

TEST_F(BrickThreads, KillWaitsForTheRunningHandler)
{
    Graveyard grave;
    auto* brick = new cMortalBrick(grave);
    brick->Start(receiver(0));
    // Set before the block is queued, so the handler is sure to see it.
    brick->mSlow = true;
    brick->enqueueData(seqBlock(0, 0));
    ASSERT_TRUE(brick->mHandlerStarted.waitUntil([&] { return brick->mEntered.load(); }));
    // This has to return while the handler is still held, because the release comes only on the
    // next line.
    destroyBrick(brick); // from another thread, while the handler runs: killed after it
    // The brick may be deleted as soon as its handler goes on, so it must not be touched after
    // this call.
    brick->release();
    ASSERT_TRUE(grave.waitFor(1));
    EXPECT_EQ(grave.lastThread.load(), threadId(0));
    EXPECT_TRUE(grave.diedAfterItsHandler.load());
}

TEST_F(BrickThreads, KilledChildLeavesItsHolderAndIsNotDestroyedTwice)
{
    Graveyard children, holders;
    auto* holder = new cMortalHolder(holders);
    holder->Start(receiver(0));
    auto* killed = new cMortalBrick(children);
    // The killed child shares the holder's thread and the kept one has its own, so the last thread
    // recorded tells where the kept child was destroyed.
    killed->Start(receiver(0));
    auto* kept = new cMortalBrick(children);
    kept->Start(receiver(1));
    holder->Add(killed);
    holder->Add(kept);
    holder->Add(kept); // adopting twice changes nothing
    ASSERT_EQ(holder->Children().size(), 2u);

    killed->enqueueControl(makeKillBlock());
    ASSERT_TRUE(children.waitFor(1));
    EXPECT_FALSE(holder->Holds(killed));
    EXPECT_TRUE(holder->Holds(kept));

    holder->enqueueControl(makeKillBlock());
    ASSERT_TRUE(holders.waitFor(1));
    ASSERT_TRUE(children.waitFor(2)); // the kept child goes with its holder, on its own thread
    EXPECT_EQ(children.lastThread.load(), threadId(1));
    // Gives a wrong second destruction time to show before the exact count is checked.
    flushAll();
    EXPECT_EQ(children.deaths, 2);
}

TEST_F(BrickThreads, HolderGoingWhileItsChildIsKilledElsewhereDestroysItOnce)
{
    Graveyard grave;
    constexpr int kRounds = 200;
    for (int i = 0; i < kRounds; ++i) {
        auto holder = std::make_unique<CBrickHolder>();
        auto* child = new cMortalBrick(grave);
        child->Start(receiver(i % 2));
        holder->Add(child);
        child->enqueueControl(makeKillBlock());
        // Either side may get to the child first: the holder going on the test's thread or the
        // kill on the child's. Each of the 200 rounds must still add exactly one death.
        holder.reset(); // races with the kill on the child's thread
    }
    ASSERT_TRUE(grave.waitFor(kRounds));
    flushAll();
    EXPECT_EQ(grave.deaths, kRounds);
}

TEST_F(BrickThreads, ChildDeletedByItsOwnerFirstIsForgottenByTheHolder)
{
    // As a source deletes its reader in its own destructor, before the holder part goes.
    Graveyard grave;
    struct CSource : cMortalHolder
    {
        using cMortalHolder::cMortalHolder;
        CBrick* reader = nullptr;
        // This body runs before the destructors of the base classes, so the holder part still
        // lists the reader when it is deleted. The reader has to take itself off that list, or it
        // would be deleted again.
        ~CSource() override { delete reader; }
    };
    auto* source = new CSource(grave);
    source->Start(receiver(0));
    auto* reader = new cMortalBrick(grave);
    reader->Start(receiver(0));
    source->reader = reader;
    source->Add(reader);
    auto* parser = new cMortalBrick(grave);
    parser->Start(receiver(0));
    source->Add(parser);
    // All three bricks are served by this thread, so none can be in a handler during the delete.
    // The blocking call also lets the count be read at once: reader, source and parser make 3.
    QMetaObject::invokeMethod(
        receiver(0), [&] { delete source; }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(grave.deaths, 3);
}

TEST_F(BrickThreads, ChildMovesBetweenHoldersAndCanBeTakenBack)
{
    Graveyard grave;
    CBrickHolder first, second;
    auto* child = new cMortalBrick(grave);
    child->Start(receiver(0));
    first.Add(child);
    // Adding to a second holder takes the child from the first, so it never has two owners.
    second.Add(child);
    EXPECT_FALSE(first.Holds(child));
    EXPECT_TRUE(second.Holds(child));
    // After Remove the test owns the child again and must destroy it itself. A second Remove finds
    // nothing and returns false.
    EXPECT_TRUE(second.Remove(child));
    EXPECT_FALSE(second.Remove(child));
    destroyBrick(child);
    ASSERT_TRUE(grave.waitFor(1));
}

TEST_F(BrickThreads, BrickDestroyingItselfInItsHandlerStopsCleanly)
{
    Graveyard grave;
    struct CSelfDestroying : cMortalBrick
    {
        using cMortalBrick::cMortalBrick;
        bool onCtrl(const cMemBlock&) override
        {
            // The object is gone when this returns, so the handler must not touch a member
            // afterwards.
            destroyBrick(this); // on its own thread: at once
            return true;
        }
    };
    auto* brick = new CSelfDestroying(grave);
    brick->Start(receiver(0));
    brick->SetStopped(true);
    brick->enqueueControl(seqCommand(0, 0));
    // This command and the data block are still waiting when the first command destroys the brick.
    // Serving must stop there; handling the second command would destroy it again.
    brick->enqueueControl(seqCommand(0, 1));
    brick->enqueueData(seqBlock(0, 2));
    brick->SetStopped(false);
    ASSERT_TRUE(grave.waitFor(1));
    flushAll();
    EXPECT_EQ(grave.deaths, 1);
}

TEST_F(BrickThreads, BrickDestroyedByADataHandlerGetsNoMoreData)
{
    Graveyard grave;
    struct CDataSuicide : cMortalBrick
    {
        using cMortalBrick::cMortalBrick;
        // Points to a counter outside the brick, so it can be read after the brick has gone.
        std::atomic<int>* handled = nullptr;
        bool onData(const cMemBlock& b) override
        {
            // The third of ten blocks deletes the brick, so the remaining seven must be dropped
            // and the count stays at 3.
            if (++*handled == 3)
                delete this; // served on its own thread, so deleting here is allowed
            return true;
        }
    };
    std::atomic<int> handled{0};
    auto* brick = new CDataSuicide(grave);
    brick->handled = &handled;
    brick->Start(receiver(0));
    brick->SetStopped(true);
    for (uint32_t i = 0; i < 10; ++i)
        brick->enqueueData(seqBlock(0, i));
    brick->SetStopped(false);
    ASSERT_TRUE(grave.waitFor(1));
    flushAll();
    EXPECT_EQ(handled, 3);
}

TEST_F(BrickThreads, DecoderIsDestroyedThroughDestroy)
{
    Graveyard grave;
    struct CDecoder : CMortal<CDecoderBrick>
    {
        using CMortal<CDecoderBrick>::CMortal;
        std::atomic<int>* destroyCalls = nullptr;
        void Destroy() override
        {
            // Counted before the base call, since the object may no longer exist after it.
            ++*destroyCalls;
            CDecoderBrick::Destroy();
        }
    };
    std::atomic<int> calls{0};
    CBrickHolder holder;
    auto* decoder = new CDecoder(grave);
    decoder->destroyCalls = &calls;
    decoder->Start(receiver(2));
    holder.Add(decoder);
    // Called from the test's thread for a brick served on thread 2 and owned by a holder. The end
    // must still go through the virtual Destroy, once, and the holder must forget the decoder.
    destroyBrick(decoder);
    ASSERT_TRUE(grave.waitFor(1));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(holder.Holds(decoder));
}

} // namespace
