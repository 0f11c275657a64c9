#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <utility>

// A table page's hand-over of a table file from its worker to the GUI thread: the worker asks for
// the switch and waits until the GUI thread has shown the file, or until the page closes.
class TableHandOver
{
public:
    // Worker side: `ask` posts the switch to the GUI thread; returns once it is done or the page
    // closes.
    template <typename Ask>
    void handOver(Ask&& ask)
    {
        QMutexLocker locker(&mLock);
        const quint64 before = mSwitches;
        std::forward<Ask>(ask)();
        while (mSwitches == before && !mClosing)
            mSwitched.wait(&mLock);
    }

    // GUI side: a table switch is done.
    void switched()
    {
        QMutexLocker locker(&mLock);
        ++mSwitches;
        mSwitched.wakeAll();
    }

    // The page closes: a waiting worker is released, since no switch will run any more.
    void close()
    {
        QMutexLocker locker(&mLock);
        mClosing = true;
        mSwitched.wakeAll();
    }

private:
    QMutex mLock;
    QWaitCondition mSwitched;
    quint64 mSwitches = 0; // guarded by mLock: table switches done so far
    bool mClosing = false; // guarded by mLock
};
