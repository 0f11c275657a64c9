#include "diduda/criticalsection.h"

#include <chrono>

CSyncObject::~CSyncObject() = default;

CCriticalSection::CCriticalSection(bool initiallyOwned)
{
    if (initiallyOwned)
        mMutex.lock();
}

CCriticalSection::~CCriticalSection() = default;

bool CCriticalSection::Lock(uint32_t timeoutMs)
{
    if (timeoutMs == INFINITE) {
        mMutex.lock();
        return true;
    }
    return mMutex.try_lock_for(std::chrono::milliseconds(timeoutMs));
}

bool CCriticalSection::Unlock()
{
    mMutex.unlock();
    return true;
}

CSingleLock::CSingleLock(CSyncObject* object, bool lockNow) : mObject(object)
{
    if (lockNow)
        Lock();
}

CSingleLock::~CSingleLock()
{
    while (mDepth > 0)
        Unlock();
}

bool CSingleLock::Lock(uint32_t timeoutMs)
{
    if (!mObject || !mObject->Lock(timeoutMs))
        return false;
    ++mDepth;
    return true;
}

bool CSingleLock::Unlock()
{
    if (mDepth == 0)
        return false;
    --mDepth;
    return mObject->Unlock();
}
