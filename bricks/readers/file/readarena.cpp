#include "readarena.h"

#include "messages/blocks/sliceblock.h"

namespace {

// Writable bytes of a buffer that other blocks still look into: the handle's own write access
// would copy it, while the room handed out lies beyond every block cut so far.
uint8_t* bytesOf(const cRawDataBlock& buffer)
{
    return static_cast<uint8_t*>(buffer.GetNode()->payload());
}

bool unshared(const cRawDataBlock& buffer)
{
    return buffer.GetNode()->mRefs.load(std::memory_order_acquire) == 1;
}

} // namespace

uint8_t* cReadArena::Room()
{
    const uint32_t capacity = mReadSize * kReadsPerBuffer;
    if (mStarted && capacity - mUsed >= mReadSize)
        return bytesOf(mBuffers[mCurrent]) + mUsed;
    // The current buffer is full: go on in one that nothing looks into any more, else a new one
    // (the old one lives on with its blocks).
    size_t next = (mCurrent + 1) % mBuffers.size();
    for (size_t i = 0; i < mBuffers.size(); ++i) {
        const size_t k = (mCurrent + 1 + i) % mBuffers.size();
        if (mBuffers[k].GetSize() == capacity && unshared(mBuffers[k])) {
            next = k;
            break;
        }
    }
    if (mBuffers[next].GetSize() != capacity || !unshared(mBuffers[next]))
        mBuffers[next] = cRawDataBlock(nullptr, int(capacity));
    mCurrent = next;
    mUsed = 0;
    mStarted = true;
    return bytesOf(mBuffers[mCurrent]);
}

cRawDataBlock cReadArena::Cut(uint32_t n)
{
    const cMemBlock* owner = &mBuffers[mCurrent];
    cRawDataBlock block =
        sliceBlock<cRawDataBlock>({&owner, 1}, bytesOf(mBuffers[mCurrent]) + mUsed, n, mk::kRawData);
    mUsed += n;
    return block;
}
