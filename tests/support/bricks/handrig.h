#pragma once

// Bricks driven by hand: every brick is created stopped on a receiver of the test's own thread, so
// nothing runs unless the test calls a handler or serves a queue. Probe bricks stand upstream and
// downstream of the brick under test and keep what reaches them.
#include "tests/support/bricks/probebrick.h"

#include "platform/diduda/workerthread.h"

class cHandRig
{
public:
    // Creates the brick stopped on the rig's receiver.
    template <class B> void Create(B& brick, TBrickConfig config = {})
    {
        config.queue = &mReceiver;
        brick.SetStopped(true);
        brick.Create(config);
    }

    // The usual rig: up -> brick -> down.
    template <class B> void Surround(B& brick, TBrickConfig config = {})
    {
        Create(mUp);
        Create(mDown);
        Create(brick, config);
        brick.ConnectAfter(&mUp);
        mDown.ConnectAfter(&brick);
    }

    CProbeBrick& Up() { return mUp; }
    CProbeBrick& Down() { return mDown; }

private:
    cWorkerThreadReceiver mReceiver;
    CProbeBrick mUp;
    CProbeBrick mDown;
};
