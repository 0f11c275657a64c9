#pragma once

#include "platform/diduda/criticalsection.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// The free nodes of one data-block instantiation: memory of destroyed nodes, each known by the
// payload size of its latest use. Newest at the front (the vector's end), so a walk from the
// back of the list to its front is a walk from index 0 upwards.
class chainlist
{
public:
    // Beyond this many free nodes a released node's memory goes back to the system, so a burst
    // of odd sizes cannot make every later search long.
    static constexpr size_t kMaxFree = 256;
    // Nor is more than this many payload bytes kept: nodes of chunk or frame size, each known by
    // its latest (often smaller) use, would otherwise pile up as a long play goes on.
    static constexpr uint64_t kMaxFreeBytes = 2u << 20;

    struct entry
    {
        void* memory;
        uint32_t size;
    };

    chainlist() = default;
    chainlist(const chainlist&) = delete;
    chainlist& operator=(const chainlist&) = delete;
    ~chainlist()
    {
        for (const entry& e : mFree)
            ::operator delete(e.memory);
    }

    // Best fit: the first node of the smallest size not below the request; an exact size ends the
    // search at once. Caller holds the pool lock.
    void* take(uint32_t size)
    {
        size_t kept = mFree.size();
        for (size_t i = 0; i < mFree.size(); ++i) {
            if (mFree[i].size < size)
                continue;
            if (kept == mFree.size() || mFree[i].size < mFree[kept].size)
                kept = i;
            if (mFree[kept].size == size)
                break;
        }
        if (kept == mFree.size())
            return nullptr;
        void* memory = mFree[kept].memory;
        mFreeBytes -= mFree[kept].size;
        mFree.erase(mFree.begin() + ptrdiff_t(kept));
        return memory;
    }

    // Caller holds the pool lock. False when the list is full: the caller frees the memory.
    bool putFront(void* memory, uint32_t size)
    {
        if (mFree.size() >= kMaxFree || mFreeBytes + size > kMaxFreeBytes)
            return false;
        mFree.push_back({memory, size});
        mFreeBytes += size;
        return true;
    }

    size_t count() const { return mFree.size(); }
    // Remembered sizes from the back of the list (released first) to its front.
    std::vector<uint32_t> sizes() const
    {
        std::vector<uint32_t> out;
        for (const entry& e : mFree)
            out.push_back(e.size);
        return out;
    }

    CCriticalSection lock{false};

private:
    std::vector<entry> mFree;
    uint64_t mFreeBytes = 0;
};
