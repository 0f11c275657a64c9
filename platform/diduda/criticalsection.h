#pragma once

#include "platform/diduda/export.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// Waits without a time limit.
inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// Something a CSingleLock can hold.
class DIDUDA_EXPORT CSyncObject
{
public:
    virtual ~CSyncObject();
    virtual bool Lock(uint32_t timeoutMs = INFINITE) = 0;
    virtual bool Unlock() = 0;
};

// A recursive lock with a time limit. Built with true, it is held by the constructing thread.
class DIDUDA_EXPORT CCriticalSection : public CSyncObject
{
public:
    explicit CCriticalSection(bool initiallyOwned = false);
    ~CCriticalSection() override;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    // False when the time ran out first.
    bool Lock(uint32_t timeoutMs = INFINITE) override;
    bool Unlock() override;

private:
    // Recursion is counted here, so the mutex itself stays a plain one with the cheapest paths;
    // a short spin before blocking keeps the tiny sections (a reference count) off the futex.
    std::timed_mutex mMutex;
    std::atomic<uintptr_t> mOwner{0};
    int mDepth = 0;
};

// Holds a CSyncObject for its own lifetime (when it locked it).
class DIDUDA_EXPORT CSingleLock
{
public:
    explicit CSingleLock(CSyncObject* object, bool lockNow = false);
    ~CSingleLock();
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    bool Lock(uint32_t timeoutMs = INFINITE);
    bool Unlock();
    bool IsLocked() const { return mDepth > 0; }

private:
    CSyncObject* mObject;
    int mDepth = 0;
};
