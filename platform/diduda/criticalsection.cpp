/*
 * Implements a recursive, timed lock over a plain timed mutex, and a scope guard that counts its
 * own holds. The owning thread is identified by a token stored beside the mutex: a thread that
 * finds its own token only raises the depth, while others spin briefly and then block. The depth
 * is touched only while the mutex is held, so it needs no atomic.
 */
#include "platform/diduda/criticalsection.h"

#include <chrono>

CSyncObject::~CSyncObject() = default;

namespace {

// A token unique to each living thread. The library is loaded with the program, never opened
// later, so its thread-local storage can be reached directly instead of through a call.
uintptr_t threadToken()
{
    static thread_local char token __attribute__((tls_model("initial-exec")));
    return reinterpret_cast<uintptr_t>(&token);
}

constexpr int kSpins = 64;

} // namespace

CCriticalSection::CCriticalSection(bool initiallyOwned)
{
    if (initiallyOwned)
        Lock();
}

CCriticalSection::~CCriticalSection() = default;

bool CCriticalSection::Lock(uint32_t timeoutMs)
{
    const uintptr_t me = threadToken();
    // Relaxed order is enough: a thread's token is stored only by that thread, so a stale value
    // cannot match by mistake.
    if (mOwner.load(std::memory_order_relaxed) == me) {
        ++mDepth;
        return true;
    }
    bool locked = false;
    for (int i = 0; i < kSpins && !locked; ++i)
        locked = mMutex.try_lock();
    if (!locked) {
        if (timeoutMs == INFINITE) {
            mMutex.lock();
            locked = true;
        } else {
            locked = mMutex.try_lock_for(std::chrono::milliseconds(timeoutMs));
        }
    }
    if (!locked)
        return false;
    mOwner.store(me, std::memory_order_relaxed);
    mDepth = 1;
    return true;
}

bool CCriticalSection::Unlock()
{
    if (mOwner.load(std::memory_order_relaxed) != threadToken())
        return false;
    if (--mDepth == 0) {
        // Cleared before the mutex is released; afterwards, this store could wipe the next owner's
        // token.
        mOwner.store(0, std::memory_order_relaxed);
        mMutex.unlock();
    }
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
