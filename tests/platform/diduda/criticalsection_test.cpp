/*
 * Checks a recursive lock with time limits, and its scoped holder, across threads. The holder can
 * take the lock again at once, so exclusion shows only from another thread: a helper tries the
 * lock and is joined before its result is read. That join is what makes plain bool results sound
 * to share.
 */
#include "platform/diduda/criticalsection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(CriticalSection, LockTimesOutWhileAnotherThreadHoldsIt)
{
    CCriticalSection cs;
    ASSERT_TRUE(cs.Lock());
    ASSERT_TRUE(cs.Lock(0)); // recursive for its holder
    cs.Unlock();
    // Starts as true, so a false afterwards proves the helper ran and was refused.
    bool got = true;
    std::thread other([&] { got = cs.Lock(30); });
    other.join();
    EXPECT_FALSE(got);
    cs.Unlock();
    std::thread again([&] {
        got = cs.Lock(1000);
        if (got)
            cs.Unlock();
    });
    again.join();
    EXPECT_TRUE(got);
}

TEST(CriticalSection, InitiallyOwnedAndSingleLockReleasesOnScopeEnd)
{
    CCriticalSection owned(true);
    bool got = true;
    std::thread([&] { got = owned.Lock(20); }).join();
    EXPECT_FALSE(got);
    owned.Unlock();

    CCriticalSection cs;
    {
        CSingleLock lock(&cs, true);
        EXPECT_TRUE(lock.IsLocked());
        std::thread([&] { got = cs.Lock(20); }).join();
        EXPECT_FALSE(got);
    }
    std::thread([&] {
        got = cs.Lock(20);
        if (got)
            cs.Unlock();
    }).join();
    EXPECT_TRUE(got);
}

TEST(CriticalSection, OnlyTheHolderUnlocksAndRecursionIsCounted)
{
    CCriticalSection cs;
    ASSERT_TRUE(cs.Lock());
    ASSERT_TRUE(cs.Lock());
    bool refused = false;
    // A refused Unlock must leave the holder's count of two as it was.
    std::thread([&] { refused = !cs.Unlock(); }).join();
    EXPECT_TRUE(refused);
    cs.Unlock(); // one level left: still held
    bool got = true;
    std::thread([&] { got = cs.Lock(20); }).join();
    EXPECT_FALSE(got);
    cs.Unlock();
    std::thread([&] {
        got = cs.Lock(1000);
        if (got)
            cs.Unlock();
    }).join();
    EXPECT_TRUE(got);
}

TEST(CriticalSection, GuardsAnIntegerAcrossThreads)
{
    CCriticalSection cs;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                CSingleLock lock(&cs, true);
                // A plain int on purpose: unguarded increments could be lost, and the total would
                // fall short of 4 * 10000.
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

} // namespace
