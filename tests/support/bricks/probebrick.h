#pragma once

#include "platform/diduda/brick.h"

#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// The tests' one capture brick: it records what its handlers receive, in order, with the thread
// each ran on, and lets the caller wait for arrivals from another thread, or, held stopped on the
// test's own thread, serve its queues by hand and take what arrived. It can also send from its
// place in a graph (PushDown, PushUp) and, when asked, pass everything on like a relay.
class CProbeBrick : public CBrick
{
public:
    enum class Kind
    {
        Control,
        Data,
        Notify
    };
    struct Arrival
    {
        Kind kind;
        uint32_t type;
        cMemBlock block;
        Qt::HANDLE thread;
    };

    CProbeBrick() = default;

    // Runs in the brick's thread for every arrival before it is recorded.
    void SetHook(std::function<void(CProbeBrick&, const Arrival&)> hook);
    // Pass data on downstream, commands upstream, notifications by the framework's default.
    void SetRelay(bool relay);
    // Keep only the count, not the blocks (long runs).
    void SetKeepBlocks(bool keep);

    std::vector<Arrival> Arrivals() const;
    // Serve the data (control) queue by hand and hand over the data blocks and notifications (the
    // commands) that arrived since the last take, in order; the counts are left as they are.
    std::vector<cMemBlock> TakeData();
    std::vector<cMemBlock> TakeCommands();
    std::vector<cMemBlock> Blocks(Kind kind) const;
    size_t Count(Kind kind) const;
    void Clear();

    // Waits until at least count arrivals of the kind were recorded; keeps the calling thread's
    // own events flowing meanwhile, so bricks served by its receiver make progress too.
    bool WaitFor(Kind kind, size_t count, int timeoutMs = 10000) const;
    bool WaitUntil(const std::function<bool(const CProbeBrick&)>& ready, int timeoutMs = 10000) const;

    bool PushDown(const cMemBlock& block) { return SendData(block); }
    bool PushUp(const cMemBlock& block) { return SendCmd(block); }

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;

private:
    void record(Kind kind, const cMemBlock& block);
    std::vector<cMemBlock> take(bool commands);

    mutable std::mutex mMutex;
    mutable std::condition_variable mArrived;
    std::vector<Arrival> mArrivals;
    size_t mCounts[3] = {};
    std::function<void(CProbeBrick&, const Arrival&)> mHook;
    bool mRelay = false;
    bool mKeep = true;
};
