#include "viewer/engine/uirequests.h"

#include "devicelogin/modaluiitem.h"
#include "bricks/messages/catalogue/blocks.h"
#include "viewer/engine/v2controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// Notes where and how often it ran; deletes itself as the source's items do.
class cProbeItem : public CModalUIItem
{
public:
    explicit cProbeItem(std::atomic<int>& runs, std::atomic<bool>& inGuiThread) : mRuns(runs), mInGui(inGuiThread) {}
    bool Run() override
    {
        mInGui = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++mRuns;
        delete this;
        return true;
    }

private:
    std::atomic<int>& mRuns;
    std::atomic<bool>& mInGui;
};

TEST(UIRequests, RunOnceInTheGuiThreadWithoutTheCallerWaiting)
{
    std::atomic<int> runs{0};
    std::atomic<bool> inGui{false};
    // Handed over from a chain's thread; the call returns before the item runs.
    std::thread chain([&] { runUIRequest(new cProbeItem(runs, inGui)); });
    chain.join();
    EXPECT_EQ(runs.load(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs.load() > 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(inGui.load());
    runUIRequest(nullptr); // nothing to run
}

TEST(UIRequests, AUIRqCommandToTheControllerRunsItsItemInTheGuiThread)
{
    cV2Controller controller;
    std::atomic<int> runs{0};
    std::atomic<bool> inGui{false};
    // As a source owned by the controller sends it: served on the controller's brick receiver.
    TModalUIRequest request;
    request.item = new cProbeItem(runs, inGui);
    ASSERT_TRUE(controller.enqueueControl(cUIRequestCmd(&request)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs.load() > 0; }, 10000));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(inGui.load());
}

} // namespace
