/*
 * Makes DspCollector build a scripted controller, hosts the collector on an intake thread, and
 * undoes both on destruction. The factory is installed before the thread starts, because the
 * controller is made as that thread comes up.
 */
#include "tests/viewer/scripted/scriptedengine.h"

#include "viewer/channels/computator.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/channels/intakethread.h"

namespace {

constexpr int kThreadEndMs = 10000;

} // namespace

ScriptedEngine::ScriptedEngine() : mThread(std::make_unique<IntakeThread>())
{
    DspCollector::setControllerFactory([] { return new ScriptedController; });
    DspCollector::instance()->moveToThread(mThread.get());
    mThread->start();
    // Returns only once the thread's loop runs, that is after the controller was made.
    DspCollector::instance()->speed();
}

ScriptedEngine::~ScriptedEngine()
{
    stop();
    delete DspCollector::instance();
    DspCollector::setControllerFactory({});
}

ScriptedController* ScriptedEngine::controller() const
{
    return static_cast<ScriptedController*>(DspCollector::instance()->controller());
}

void ScriptedEngine::flush()
{
    Computator<bool>::call(DspCollector::instance(), "ScriptedEngine::flush", [] { return true; });
}

bool ScriptedEngine::stop()
{
    // A second call, such as the destructor's after an explicit stop, ends here, so the controller
    // is not deleted twice.
    if (!mThread->isRunning())
        return mThread->isFinished();
    DspCollector::instance()->deleteController();
    return mThread->wait(kThreadEndMs);
}
