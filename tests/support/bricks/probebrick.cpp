/*
 * Records arriving blocks under one mutex and lets tests wait for them or take them out. The three
 * handlers feed record(), which runs the hook, counts, stores and then wakes waiters. Counts and
 * stored blocks are separate: taking blocks leaves the counts alone, and only Clear() resets both.
 */
#include "tests/support/bricks/probebrick.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

void CProbeBrick::SetHook(std::function<void(CProbeBrick&, const Arrival&)> hook)
{
    std::lock_guard lock(mMutex);
    mHook = std::move(hook);
}

void CProbeBrick::SetRelay(bool relay)
{
    std::lock_guard lock(mMutex);
    mRelay = relay;
}

void CProbeBrick::SetKeepBlocks(bool keep)
{
    std::lock_guard lock(mMutex);
    mKeep = keep;
}

void CProbeBrick::record(Kind kind, const cMemBlock& block)
{
    Arrival a{kind, block.GetType(), block, QThread::currentThreadId()};
    std::function<void(CProbeBrick&, const Arrival&)> hook;
    {
        std::lock_guard lock(mMutex);
        // The hook is copied under the lock but called without it, so it may use probe methods
        // that lock the same non-recursive mutex.
        hook = mHook;
    }
    if (hook)
        hook(*this, a);
    std::lock_guard lock(mMutex);
    // Counting after the hook means that a waiter who sees the new count knows the hook has
    // returned.
    ++mCounts[int(kind)];
    if (mKeep)
        mArrivals.push_back(std::move(a));
    mArrived.notify_all();
}

bool CProbeBrick::onCtrl(const cMemBlock& block)
{
    record(Kind::Control, block);
    if (mRelay)
        SendCmd(block);
    return true;
}

bool CProbeBrick::onData(const cMemBlock& block)
{
    record(Kind::Data, block);
    if (mRelay)
        SendData(block);
    return true;
}

bool CProbeBrick::onNotify(const cMemBlock& block)
{
    record(Kind::Notify, block);
    return mRelay ? CBrick::onNotify(block) : true;
}

std::vector<CProbeBrick::Arrival> CProbeBrick::Arrivals() const
{
    std::lock_guard lock(mMutex);
    return mArrivals;
}

std::vector<cMemBlock> CProbeBrick::TakeData()
{
    // Handlers run inside this loop, on the caller's thread, until the queue has nothing more to
    // serve.
    while (DoData()) {
    }
    return take(false);
}

std::vector<cMemBlock> CProbeBrick::TakeCommands()
{
    while (DoCtrl()) {
    }
    return take(true);
}

std::vector<cMemBlock> CProbeBrick::take(bool commands)
{
    std::lock_guard lock(mMutex);
    std::vector<cMemBlock> out;
    std::vector<Arrival> kept;
    for (Arrival& a : mArrivals) {
        // Notifications count as data here, and whatever is not asked for stays stored for the
        // other take.
        if ((a.kind == Kind::Control) == commands)
            out.push_back(std::move(a.block));
        else
            kept.push_back(std::move(a));
    }
    mArrivals = std::move(kept);
    return out;
}

std::vector<cMemBlock> CProbeBrick::Blocks(Kind kind) const
{
    std::lock_guard lock(mMutex);
    std::vector<cMemBlock> out;
    for (const Arrival& a : mArrivals)
        if (a.kind == kind)
            out.push_back(a.block);
    return out;
}

size_t CProbeBrick::Count(Kind kind) const
{
    std::lock_guard lock(mMutex);
    return mCounts[int(kind)];
}

void CProbeBrick::Clear()
{
    std::lock_guard lock(mMutex);
    mArrivals.clear();
    mCounts[0] = mCounts[1] = mCounts[2] = 0;
}

bool CProbeBrick::WaitFor(Kind kind, size_t count, int timeoutMs) const
{
    // Waiting on the count rather than the stored blocks also works when blocks are not kept.
    return WaitUntil([&](const CProbeBrick& p) { return p.Count(kind) >= count; }, timeoutMs);
}

bool CProbeBrick::WaitUntil(const std::function<bool(const CProbeBrick&)>& ready, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, and without the lock, because Count() takes it.
    while (!ready(*this)) {
        if (deadline.hasExpired())
            return false;
        {
            // The short limit means that a wake-up missed between test and wait costs about 2 ms.
            std::unique_lock lock(mMutex);
            mArrived.wait_for(lock, std::chrono::milliseconds(2));
        }
        // Bricks served by a receiver of this thread need its event loop to run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
