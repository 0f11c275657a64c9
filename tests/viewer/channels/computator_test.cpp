// Calls into the thread of a target object: run at once in the target's own thread, otherwise
// posted and waited for, with the result computed there.
#include "viewer/channels/computator.h"
#include "platform/gantry/debuglog.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A target object in a thread of its own that runs an event loop.
struct TargetThread
{
    QThread thread;
    QObject target;

    TargetThread()
    {
        target.moveToThread(&thread);
        thread.start();
    }
    ~TargetThread()
    {
        thread.quit();
        thread.wait();
    }
    // Keeps the target's loop busy until the returned semaphore is released; returns once the
    // loop is inside.
    std::shared_ptr<QSemaphore> block()
    {
        auto release = std::make_shared<QSemaphore>();
        QSemaphore entered;
        QMetaObject::invokeMethod(
            &target, [release, &entered] {
                entered.release();
                release->acquire();
            },
            Qt::QueuedConnection);
        entered.acquire();
        return release;
    }
};

// Restores the slow-call threshold.
struct SlowCallThreshold
{
    explicit SlowCallThreshold(int ms) { ComputatorBase::setSlowCallThreshold(ms); }
    ~SlowCallThreshold() { ComputatorBase::setSlowCallThreshold(ComputatorBase::kDefaultSlowCallMs); }
};

int linesNaming(const QString& name)
{
    int n = 0;
    for (const QString& line : cDebugLog::Captured())
        n += line.contains(QLatin1Char('\'') + name + QLatin1Char('\'')) ? 1 : 0;
    return n;
}

} // namespace

TEST(Computator, CallInTheTargetsOwnThreadRunsAtOncePostingNothing)
{
    // No event loop runs here: a posted call would never be served and the test would hang.
    QObject target;
    int ran = 0;
    EXPECT_EQ(Computator<int>::call(&target, "here", [&] { return ++ran * 7; }), 7);
    EXPECT_EQ(ran, 1);
}

TEST(Computator, CrossThreadCallRunsInTheTargetsThreadAndReturnsItsResult)
{
    TargetThread t;
    QThread* ranIn = nullptr;
    const QString result = Computator<QString>::call(&t.target, "there", [&ranIn] {
        ranIn = QThread::currentThread();
        return QStringLiteral("computed");
    });
    EXPECT_EQ(result, QStringLiteral("computed"));
    EXPECT_EQ(ranIn, &t.thread);
}

TEST(Computator, HandshakeEndsAtThreeForEveryCall)
{
    TargetThread t;
    for (int i = 0; i < 2000; ++i) {
        Computator<int> c([i] { return i * 2; }, "handshake");
        c.moveToThread(&t.thread);
        ASSERT_EQ(c.compute(), i * 2);
        ASSERT_EQ(c.handshake(), 3) << "call " << i;
    }
}

TEST(Computator, CallIntoABusyTargetGetsTheValueOfTheMomentItRuns)
{
    TargetThread t;
    std::atomic<int> value{1};
    auto release = t.block();
    std::atomic<bool> returned{false};
    int result = 0;
    std::thread caller([&] {
        result = Computator<int>::call(&t.target, "busy", [&] { return value.load(); });
        returned = true;
    });
    value = 42;
    EXPECT_FALSE(returned.load());
    release->release();
    caller.join();
    EXPECT_EQ(result, 42);
}

TEST(Computator, CallersOfSeveralThreadsAreServedOneAfterAnother)
{
    TargetThread t;
    int inside = 0; // touched only in the target's thread
    int overlaps = 0;
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&, c] {
            for (int i = 0; i < 300; ++i) {
                const int mine = c * 1000 + i;
                const int got = Computator<int>::call(&t.target, "many", [&, mine] {
                    overlaps += inside++ != 0;
                    --inside;
                    return mine;
                });
                wrong += got != mine;
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(overlaps, 0);
}

TEST(Computator, ACallWaitingLongerThanTheThresholdWritesOneLineNamingIt)
{
    TargetThread t;
    cDebugLog::ClearCapture();
    {
        // A quick call at the usual threshold writes nothing.
        EXPECT_TRUE(Computator<bool>::call(&t.target, "Probe::quick", [] { return true; }));
        EXPECT_EQ(linesNaming(QStringLiteral("Probe::quick")), 0);
    }
    SlowCallThreshold threshold(0);
    auto release = t.block();
    bool result = false;
    std::thread caller([&] { result = Computator<bool>::call(&t.target, "Probe::slow", [] { return true; }); });
    const bool logged =
        QTest::qWaitFor([] { return linesNaming(QStringLiteral("Probe::slow")) == 1; }, ovtest::kPatienceMs);
    release->release();
    caller.join();
    EXPECT_TRUE(logged);
    EXPECT_TRUE(result);
    EXPECT_EQ(linesNaming(QStringLiteral("Probe::slow")), 1);
}
