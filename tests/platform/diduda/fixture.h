/*
 * Gives each test four running worker threads and owns the bricks it makes. The make helper
 * attaches a brick to a thread's receiver and returns a raw pointer that stays valid until
 * TearDown, which deletes it. A brick that is to be killed or to destroy itself must therefore not
 * come from make.
 */
#pragma once

#include "tests/support/bricks/probebrick.h"
#include "platform/diduda/workerthread.h"

#include <gtest/gtest.h>

#include <QMetaObject>

#include <memory>
#include <vector>

// Worker threads and bricks for framework tests. Bricks go before their threads; each receiver
// is flushed first so no handler runs while a brick is deleted.
class BrickThreads : public ::testing::Test
{
protected:
    static constexpr int kThreads = 4;

    void SetUp() override
    {
        for (int i = 0; i < kThreads; ++i) {
            mThreads.push_back(std::make_unique<cWorkerThread>());
            ASSERT_TRUE(mThreads.back()->create());
        }
    }

    void TearDown() override
    {
        flushAll();
        mBricks.clear();
        mThreads.clear();
    }

    void flushAll()
    {
        // Work on one thread can queue work on a thread already flushed in the same round, so one
        // pass is not enough.
        for (int round = 0; round < 3; ++round)
            for (auto& t : mThreads)
                t->GetReceiver()->Flush(10000);
    }

    cWorkerThreadReceiver* receiver(int i) { return mThreads[i]->GetReceiver(); }

    Qt::HANDLE threadId(int i)
    {
        Qt::HANDLE id = nullptr;
        // Blocks until the lambda has run, which keeps the reference to id valid. Called from that
        // same thread it would deadlock.
        QMetaObject::invokeMethod(
            receiver(i), [&] { id = QThread::currentThreadId(); }, Qt::BlockingQueuedConnection);
        return id;
    }

    template <class B = CProbeBrick> B* make(int thread, uint32_t brickClass = 0)
    {
        auto brick = std::make_unique<B>();
        TBrickConfig config;
        config.queue = thread < 0 ? nullptr : receiver(thread);
        config.brickClass = brickClass;
        brick->Create(config);
        B* raw = brick.get();
        mBricks.push_back(std::move(brick));
        return raw;
    }

    std::vector<std::unique_ptr<cWorkerThread>> mThreads;
    std::vector<std::unique_ptr<CBrick>> mBricks;
};
