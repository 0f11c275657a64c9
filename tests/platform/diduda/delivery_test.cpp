// Routing and serving: order across brick threads, one handler at a time, cycles, receivers.
#include "tests/platform/diduda/blocks.h"
#include "tests/platform/diduda/fixture.h"

#include <QTimer>

#include <atomic>
#include <thread>

namespace {

using Kind = CProbeBrick::Kind;

TEST_F(BrickThreads, DataDownAndCommandsUpArriveInOrderOnEachBricksThread)
{
    auto* source = make(0);
    auto* relay = make(1);
    auto* sink = make(2);
    // The relay passes blocks both ways: data from source reaches sink through it, and commands
    // from sink climb through it to source.
    relay->SetRelay(true);
    relay->ConnectAfter(source);
    sink->ConnectAfter(relay);

    constexpr uint32_t kCount = 2000;
    // Two threads push into the same source at once. Their blocks may interleave freely, so they
    // carry tags 1 and 2 and order is checked per tag.
    std::thread second([&] {
        for (uint32_t i = 0; i < kCount; ++i)
            source->PushDown(seqBlock(2, i));
    });
    for (uint32_t i = 0; i < kCount; ++i) {
        source->PushDown(seqBlock(1, i));
        sink->PushUp(seqCommand(1, i));
    }
    second.join();

    ASSERT_TRUE(sink->WaitFor(Kind::Data, 2 * kCount));
    ASSERT_TRUE(source->WaitFor(Kind::Control, kCount));
    // Next expected number for each tag; index 0 stays unused. A lost, repeated or swapped block
    // breaks the equality at the first wrong arrival.
    uint32_t next[3] = {};
    for (const auto& a : sink->Arrivals()) {
        ASSERT_EQ(a.thread, threadId(2));
        const uint32_t from = sourceOf(a.block);
        ASSERT_EQ(seqOf(a.block), next[from]++) << "from " << from;
    }
    EXPECT_EQ(next[1], kCount);
    EXPECT_EQ(next[2], kCount);
    uint32_t expected = 0;
    for (const auto& a : source->Arrivals()) {
        ASSERT_EQ(a.thread, threadId(0));
        ASSERT_EQ(seqOf(a.block), expected++);
    }
    for (const auto& a : relay->Arrivals())
        ASSERT_EQ(a.thread, threadId(1));
}

TEST_F(BrickThreads, HandlersOfOneBrickNeverOverlap)
{
    auto* brick = make(0);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    brick->SetHook([&](CProbeBrick& self, const CProbeBrick::Arrival& a) {
        // A non-zero old value means another handler of this brick has entered and not yet left.
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        // The type is tested before the block is read as a sequence record. Each of the four
        // senders has one data block numbered 0, so four commands are added, and the wait below is
        // for 4 * 500 + 4 = 2004.
        if (a.type == FOURCC("Seq ") && seqOf(a.block) == 0 && a.kind == Kind::Data)
            self.enqueueControl(seqCommand(9, 9)); // a brick may enqueue to itself
        // Gives other threads a chance to run while the handler is inside, which makes an overlap
        // likelier to show.
        std::this_thread::yield();
        inside.fetch_sub(1);
    });
    std::vector<std::thread> senders;
    for (uint32_t t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (uint32_t i = 0; i < 500; ++i) {
                brick->enqueueData(seqBlock(t, i));
                brick->enqueueControl(seqCommand(t, i));
            }
        });
    for (auto& s : senders)
        s.join();
    ASSERT_TRUE(brick->WaitFor(Kind::Control, 4 * 500 + 4));
    ASSERT_TRUE(brick->WaitFor(Kind::Data, 4 * 500));
    EXPECT_FALSE(overlapped);
}

TEST_F(BrickThreads, NotificationGoesRoundACycleOnceAndStops)
{
    // The links are 0 to 1, 1 to 2 and 2 back to 0, with tail hanging off brick 2 as a way out of
    // the ring.
    CProbeBrick* ring[3] = {make(0), make(1), make(2)};
    for (int i = 0; i < 3; ++i) {
        ring[i]->SetRelay(true);
        ring[(i + 1) % 3]->ConnectAfter(ring[i]);
    }
    auto* tail = make(3);
    tail->ConnectAfter(ring[2]);
    TNote note;
    ring[0]->enqueueData(cNoteBlock(&note));

    ASSERT_TRUE(tail->WaitFor(Kind::Notify, 1));
    // The tail can be reached before the ring has settled. Flushing gives a notification that
    // wrongly kept circling time to raise the counts.
    flushAll();
    flushAll();
    EXPECT_EQ(ring[0]->Count(Kind::Notify), 2u); // the way in, and once back round
    EXPECT_EQ(ring[1]->Count(Kind::Notify), 1u);
    EXPECT_EQ(ring[2]->Count(Kind::Notify), 1u);
    EXPECT_EQ(tail->Count(Kind::Notify), 1u);
}

TEST_F(BrickThreads, CommandArrivingAlongTwoPathsIsHandledOnce)
{
    auto* top = make(0);
    auto* left = make(1);
    auto* right = make(2);
    auto* bottom = make(3);
    left->SetRelay(true);
    right->SetRelay(true);
    left->ConnectAfter(top);
    right->ConnectAfter(top);
    bottom->ConnectAfter(left);
    bottom->ConnectAfter(right);
    std::atomic<int> acted{0};
    // The command climbs through left and through right, so it arrives twice. Both arrivals are
    // counted, but markVisited accepts this brick only the first time, so acted ends at 1. A
    // handler whose action must not be repeated needs this test.
    top->SetHook([&](CProbeBrick& self, const CProbeBrick::Arrival& a) {
        if (a.kind == Kind::Control && markVisited(a.block, &self))
            ++acted;
    });
    bottom->PushUp(seqCommand(0, 1));
    ASSERT_TRUE(top->WaitFor(Kind::Control, 2));
    EXPECT_EQ(acted, 1);
    EXPECT_TRUE(bottom->HasPreviousBrick());
    EXPECT_FALSE(bottom->HasNextBrick());
    EXPECT_TRUE(top->HasNextBrick());
}

TEST_F(BrickThreads, DisconnectStopsDeliveryAndConnectIsNotDoubled)
{
    auto* up = make(0);
    auto* down = make(1);
    EXPECT_TRUE(down->ConnectAfter(up));
    // A repeated connection is refused. If it were added, one push would deliver the block twice
    // and one disconnect would not be enough.
    EXPECT_FALSE(down->ConnectAfter(up));
    up->PushDown(seqBlock(0, 0));
    ASSERT_TRUE(down->WaitFor(Kind::Data, 1));
    EXPECT_TRUE(down->DisconnectFrom(up));
    EXPECT_FALSE(up->PushDown(seqBlock(0, 1)));
    // Without the flush a wrongly delivered block might still be on its way when the count is
    // read.
    flushAll();
    EXPECT_EQ(down->Count(Kind::Data), 1u);
}

TEST_F(BrickThreads, OwnedBrickCommandsReachItsOwner)
{
    auto* owner = make(0);
    auto* owned = make(1);
    // This link works one way: commands of the owned brick go up to the owner, while the owner's
    // own PushDown finds nobody to deliver to.
    ASSERT_TRUE(owner->ConnectOwned(owned));
    owned->PushUp(seqCommand(0, 5));
    ASSERT_TRUE(owner->WaitFor(Kind::Control, 1));
    EXPECT_FALSE(owner->PushDown(seqBlock(0, 0))); // the owner's data does not go to it
    ASSERT_TRUE(owner->DisconnectOwned(owned));
    EXPECT_FALSE(owned->PushUp(seqCommand(0, 6)));
}

// A brick whose receiver changes while blocks are flowing keeps their order.
class CMovableProbe : public CProbeBrick
{
public:
    void MoveTo(cWorkerThreadReceiver* r)
    {
        // Starts from the current configuration so that only the receiver changes.
        TBrickConfig c = GetConfig();
        c.queue = r;
        SetQueueConfig(c);
    }
};

TEST_F(BrickThreads, SetQueueConfigHandsServingOverInOrder)
{
    auto* brick = make<CMovableProbe>(0);
    constexpr uint32_t kCount = 3000;
    // The moves come after blocks 1000 and 2000 are queued, when earlier blocks may still be
    // waiting or be in a handler on the old thread. The new receiver must not overtake them.
    for (uint32_t i = 0; i < kCount; ++i) {
        brick->enqueueData(seqBlock(0, i));
        if (i == kCount / 3)
            brick->MoveTo(receiver(1));
        if (i == 2 * kCount / 3)
            brick->MoveTo(receiver(2));
    }
    ASSERT_TRUE(brick->WaitFor(Kind::Data, kCount));
    const auto arrivals = brick->Arrivals();
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(seqOf(arrivals[i].block), i);
    // Block 2999 was queued after the last move, so it must be served by thread 2.
    EXPECT_EQ(arrivals.back().thread, threadId(2));
    EXPECT_EQ(brick->GetReceiver(), receiver(2));
    EXPECT_EQ(brick->GetConfig().queue, receiver(2));
}

TEST_F(BrickThreads, NullQueueWordIsServedByTheDefaultReceiver)
{
    auto* brick = make(-1, FOURCC("Pars"));
    EXPECT_EQ(brick->GetReceiver(), cWorkerThread::DefaultReceiver());
    EXPECT_EQ(brick->GetSignature(), FOURCC("Pars"));
    brick->enqueueData(seqBlock(0, 0));
    ASSERT_TRUE(brick->WaitFor(Kind::Data, 1));
    EXPECT_NE(brick->Arrivals()[0].thread, QThread::currentThreadId());
    // The default receiver is not one of the fixture's threads, so flushAll does not reach it. It
    // is flushed here before TearDown deletes the brick.
    cWorkerThread::DefaultReceiver()->Flush(5000);
}

TEST_F(BrickThreads, StoppedBrickKeepsItsBlocksUntilStarted)
{
    auto* brick = make(0);
    brick->SetStopped(true);
    for (uint32_t i = 0; i < 5; ++i)
        brick->enqueueData(seqBlock(0, i));
    // Once the receiver has worked off what it had, a count of zero means the blocks are being
    // held, not merely late.
    flushAll();
    EXPECT_EQ(brick->Count(Kind::Data), 0u);
    brick->SetStopped(false);
    ASSERT_TRUE(brick->WaitFor(Kind::Data, 5));
    EXPECT_EQ(seqOf(brick->Arrivals()[4].block), 4u);
}

TEST_F(BrickThreads, ControlQueueIsServedBeforeWaitingData)
{
    auto* brick = make(0);
    brick->SetStopped(true);
    // The data goes in first and must still arrive second. Stopping the brick makes sure both are
    // waiting before either is served.
    brick->enqueueData(seqBlock(0, 1));
    brick->enqueueControl(seqCommand(0, 2));
    brick->SetStopped(false);
    ASSERT_TRUE(brick->WaitFor(Kind::Data, 1));
    EXPECT_EQ(brick->Arrivals()[0].kind, Kind::Control);
}

TEST_F(BrickThreads, CommandSentMidwayThroughWaitingDataIsServedNext)
{
    auto* brick = make(0);
    // The command is queued from inside the handler of data block 5, while blocks 6 to 19 are
    // already waiting.
    brick->SetHook([](CProbeBrick& self, const CProbeBrick::Arrival& a) {
        if (a.kind == Kind::Data && seqOf(a.block) == 5)
            self.enqueueControl(seqCommand(0, 99));
    });
    brick->SetStopped(true);
    for (uint32_t i = 0; i < 20; ++i)
        brick->enqueueData(seqBlock(0, i));
    brick->SetStopped(false);
    ASSERT_TRUE(brick->WaitFor(Kind::Data, 20));
    const auto arrivals = brick->Arrivals();
    ASSERT_EQ(arrivals.size(), 21u);
    // Data blocks 0 to 5 take places 0 to 5, so the command is at place 6 and data block 6 moves
    // to place 7. That makes 20 + 1 = 21 arrivals.
    EXPECT_EQ(arrivals[6].kind, Kind::Control);
    // Only data entries advance d, so the command may sit between them but the data must still run
    // from 0 without a gap.
    for (uint32_t i = 0, d = 0; i < arrivals.size(); ++i) {
        if (arrivals[i].kind == Kind::Data) {
            ASSERT_EQ(seqOf(arrivals[i].block), d++);
        }
    }
}

// Timers and queued slots of a brick work in its thread.
class CTimerBrick : public QObject, public CBrick
{
public:
    bool onCtrl(const cMemBlock&) override
    {
        // Made in the handler, so the timer belongs to the receiver's thread. Qt requires a child
        // and its parent to live in the same thread, which holds only because the brick lives
        // there too.
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        // Passing this as context makes the slot run in the brick's thread.
        connect(timer, &QTimer::timeout, this, [this] {
            // Stored before the block is sent, so a test that has seen the block arrive can read
            // it.
            firedOn = QThread::currentThreadId();
            TSeq s;
            SendData(cSeqBlock(&s));
        });
        timer->start(1);
        return true;
    }
    std::atomic<Qt::HANDLE> firedOn{nullptr};
};

TEST_F(BrickThreads, QObjectBrickLivesInItsReceiverThread)
{
    auto* timed = make<CTimerBrick>(1);
    auto* sink = make(2);
    sink->ConnectAfter(timed);
    EXPECT_EQ(timed->thread(), mThreads[1].get());
    timed->enqueueControl(seqCommand(0, 0));
    ASSERT_TRUE(sink->WaitFor(Kind::Data, 1));
    EXPECT_EQ(timed->firedOn.load(), threadId(1));
}

// Hands every block it gets on to the bricks after it, until told to stop.
class CBounce : public CBrick
{
public:
    bool onData(const cMemBlock& block) override
    {
        // Counted before go is looked at, so passes also includes the arrival that ends the
        // bouncing.
        passes.fetch_add(1);
        if (go.load())
            SendData(block);
        return true;
    }
    std::atomic<bool> go{true};
    std::atomic<int64_t> passes{0};
};

// Two bricks of one thread passing a block back and forth for ever are served without an event
// per hand-over; the thread's other work must still get its turn meanwhile.
TEST_F(BrickThreads, BricksPassingBlocksOnOneThreadLeaveItsOtherWorkATurn)
{
    auto* a = make<CBounce>(0);
    auto* b = make<CBounce>(0);
    // The two links form a loop, so the single block queued below keeps both bricks busy until go
    // is cleared.
    b->ConnectAfter(a);
    a->ConnectAfter(b);
    CProbeBrick* other = make(0);
    a->enqueueData(seqBlock(0, 0));
    ASSERT_TRUE(other->WaitUntil([&](const CProbeBrick&) { return a->passes.load() > 1000; }, 10000));

    std::atomic<bool> called{false};
    // Delivered through the thread's event loop, unlike the blocks. It runs only if serving the
    // bricks gives control back to that loop now and then.
    QMetaObject::invokeMethod(
        receiver(0), [&] { called = true; }, Qt::QueuedConnection);
    other->enqueueData(seqBlock(1, 0)); // from this thread, not the bouncing one
    EXPECT_TRUE(other->WaitFor(Kind::Data, 1));
    EXPECT_TRUE(other->WaitUntil([&](const CProbeBrick&) { return called.load(); }, 10000));
    // Letting other work in must not end the bouncing: another 1000 passes have to follow.
    const int64_t before = a->passes.load();
    EXPECT_TRUE(
        other->WaitUntil([&](const CProbeBrick&) { return a->passes.load() > before + 1000; }, 10000));

    // Either brick may hold the block at this moment, so both are told to stop. The flush then
    // lets the thread finish before the locals used by the queued call go out of scope.
    a->go = false;
    b->go = false;
    EXPECT_TRUE(receiver(0)->Flush(10000));
}

// Outside callers (a login item, an engine) reach a brick through its virtual entry points, so a
// brick standing in for another in a test, or forwarding elsewhere, sees every call.
TEST(BrickEntry, OverriddenEnqueueSeesTemporaryBlocksToo)
{
    struct COverriddenEntry : CBrick
    {
        bool enqueueControl(const cMemBlock& b) override
        {
            // Keeps the handle and does not call the base, so nothing reaches the real queue and
            // DoCtrl finds no work.
            got.push_back(b);
            return true;
        }
        std::vector<cMemBlock> got;
    } brick;
    CBrick* asBrick = &brick;
    asBrick->enqueueControl(seqCommand(0, 1));
    brick.enqueueControl(seqCommand(0, 2));
    ASSERT_EQ(brick.got.size(), 2u);
    EXPECT_FALSE(brick.DoCtrl()); // nothing went past the override into the queue
}

TEST(BrickReceiver, ReceiverOfTheCallingThreadIsServedByItsEventLoop)
{
    // Made on the test's own thread, with no worker involved. Declared before the brick, so it is
    // destroyed after it.
    cWorkerThreadReceiver here;
    CProbeBrick brick;
    TBrickConfig c;
    c.queue = &here;
    brick.Create(c);
    brick.enqueueData(seqBlock(0, 0));
    ASSERT_TRUE(brick.WaitFor(Kind::Data, 1)); // waiting keeps this thread's events flowing
    EXPECT_EQ(brick.Arrivals()[0].thread, QThread::currentThreadId());
}

TEST(BrickReceiver, BlocksForABrickWhoseReceiverIsGoneAreHeldNotLost)
{
    CProbeBrick brick;
    {
        cWorkerThread thread;
        thread.create();
        TBrickConfig c;
        c.queue = thread.GetReceiver();
        brick.Create(c);
        // Stopped so that the first block is still waiting when the thread and its receiver go at
        // the end of the scope.
        brick.SetStopped(true);
        brick.enqueueData(seqBlock(0, 0));
    }
    brick.SetStopped(false); // its receiver is gone: nothing serves it, nothing crashes
    brick.enqueueData(seqBlock(0, 1));
    EXPECT_EQ(brick.Count(Kind::Data), 0u);
    cWorkerThread other;
    other.create();
    TBrickConfig c;
    c.queue = other.GetReceiver();
    // A second Create gives the brick a live receiver. Both blocks must now arrive: the one queued
    // before the old receiver went and the one queued after.
    brick.Create(c);
    ASSERT_TRUE(brick.WaitFor(Kind::Data, 2));
    other.GetReceiver()->Flush(5000);
}

class CStartProbe : public cWorkerThread
{
public:
    std::atomic<Qt::HANDLE> startedOn{nullptr};

protected:
    void OnThreadStart() override { startedOn = QThread::currentThreadId(); }
};

TEST(BrickReceiver, OnThreadStartRunsInTheNewThreadBeforeCreateReturns)
{
    CStartProbe t;
    ASSERT_TRUE(t.create());
    // Read with no waiting, so a non-null value shows that create returned only after the hook had
    // run.
    ASSERT_NE(t.startedOn.load(), nullptr);
    EXPECT_NE(t.startedOn.load(), QThread::currentThreadId());
    EXPECT_EQ(t.GetReceiver()->thread(), &t);
}

} // namespace
