#pragma once

#include <QMutex>
#include <QWaitCondition>

// A flag that ends the waits of worker threads at once when raised.
class StopSignal
{
public:
    void raise()
    {
        QMutexLocker locker(&mLock);
        mRaised = true;
        mWake.wakeAll();
    }
    bool raised() const
    {
        QMutexLocker locker(&mLock);
        return mRaised;
    }
    // Waits up to ms; true when the flag is (or becomes) raised.
    bool waitFor(int ms)
    {
        QMutexLocker locker(&mLock);
        if (!mRaised && ms > 0)
            mWake.wait(&mLock, QDeadlineTimer(ms));
        return mRaised;
    }

private:
    mutable QMutex mLock;
    QWaitCondition mWake;
    bool mRaised = false;
};
