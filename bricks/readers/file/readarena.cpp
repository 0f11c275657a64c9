#include "bricks/readers/file/readarena.h"

#include "platform/diduda/sliceblock.h"
#include "bricks/readers/file/archivefile.h"

#include <algorithm>

namespace {

bool unshared(const cRawDataBlock& buffer)
{
    return buffer.GetNode()->mRefs.load(std::memory_order_acquire) == 1;
}

} // namespace

// Writable bytes of a buffer that other blocks still look into: the handle's own write access
// would copy it, while the bytes written lie beyond every block cut so far.
uint8_t* cReadArena::BufferBytes() const
{
    return static_cast<uint8_t*>(mBuffers[mCurrent].GetNode()->payload());
}

void cReadArena::MakeRoom()
{
    const uint32_t capacity = mBlockSize * kBlocksPerBuffer;
    if (mStarted && capacity - mUsed >= mBlockSize)
        return;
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
    mUsed = mFilled = 0;
    mStarted = true;
}

cRawDataBlock cReadArena::Next(cArchiveFile& file, uint64_t position)
{
    if (mFilled == mUsed || position != mAheadAt) {
        mFilled = mUsed; // bytes read ahead for another position are dropped
        MakeRoom();
        const uint64_t left = position < file.Size() ? file.Size() - position : 0;
        const uint32_t room = mBlockSize * kBlocksPerBuffer - mUsed;
        const auto want = uint32_t(std::min<uint64_t>(left, room));
        const int64_t got = want > 0 ? file.ReadAt(position, BufferBytes() + mUsed, want) : 0;
        if (got <= 0)
            return cRawDataBlock();
        mFilled = mUsed + uint32_t(got);
        mAheadAt = position;
    }
    const uint32_t n = std::min(mBlockSize, mFilled - mUsed);
    const cMemBlock* owner = &mBuffers[mCurrent];
    cRawDataBlock block = sliceBlock<cRawDataBlock>({&owner, 1}, BufferBytes() + mUsed, n, mk::kRawData);
    mUsed += n;
    mAheadAt += n;
    return block;
}
