#pragma once

#include "tests/viewer/scripted/scriptedcontroller.h"

#include <memory>

class IntakeThread;

// The engine side of the viewer as the viewer program sets it up, with a scripted controller:
// the engine thread runs, the bridge lives in it and has made its controller. On destruction the
// controller is deleted from the calling thread (which ends the engine thread), the thread is
// waited for and the bridge is freed, so the next engine starts afresh.
class ScriptedEngine
{
public:
    ScriptedEngine();
    ~ScriptedEngine();
    ScriptedEngine(const ScriptedEngine&) = delete;
    ScriptedEngine& operator=(const ScriptedEngine&) = delete;

    ScriptedController* controller() const;
    IntakeThread* thread() const { return mThread.get(); }
    // Returns once the engine thread has served everything posted to it before the call: data
    // and messages sent by scripted channels before it have reached the display channels.
    void flush();
    // Ends the engine now (also done by the destructor); true when the thread finished.
    bool stop();

private:
    std::unique_ptr<IntakeThread> mThread;
};
