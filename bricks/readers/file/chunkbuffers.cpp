#include "bricks/readers/file/chunkbuffers.h"

#include "platform/diduda/sliceblock.h"

namespace {

bool unshared(const cRawDataBlock& buffer)
{
    return buffer.GetNode()->mRefs.load(std::memory_order_acquire) == 1;
}

uint8_t* bytesOf(const cRawDataBlock& buffer)
{
    return static_cast<uint8_t*>(buffer.GetNode()->payload());
}

} // namespace

uint8_t* cChunkBuffers::Take(uint32_t size)
{
    if (size == 0 || size > UINT32_MAX - kGranule)
        return nullptr;
    // The first free buffer that is large enough, else a free one to grow, else the oldest (its
    // blocks keep it alive until they go).
    size_t pick = mBuffers.size();
    for (size_t i = 0; i < mBuffers.size(); ++i) {
        const size_t k = (mCurrent + 1 + i) % mBuffers.size();
        if (!mBuffers[k].IsEmpty() && unshared(mBuffers[k]) && mBuffers[k].GetSize() >= size) {
            pick = k;
            break;
        }
    }
    if (pick == mBuffers.size()) {
        pick = (mCurrent + 1) % mBuffers.size();
        for (size_t i = 0; i < mBuffers.size(); ++i) {
            const size_t k = (mCurrent + 1 + i) % mBuffers.size();
            if (mBuffers[k].IsEmpty() || unshared(mBuffers[k])) {
                pick = k;
                break;
            }
        }
        const uint32_t capacity = (size + kGranule - 1) / kGranule * kGranule;
        mBuffers[pick] = cRawDataBlock(); // its memory goes back before the larger one is made
        mBuffers[pick] = cRawDataBlock(nullptr, int(capacity));
    }
    mCurrent = pick;
    return bytesOf(mBuffers[pick]);
}

cRawDataBlock cChunkBuffers::Block(uint32_t size) const
{
    const cMemBlock* owner = &mBuffers[mCurrent];
    return sliceBlock<cRawDataBlock>({&owner, 1}, bytesOf(mBuffers[mCurrent]), size, mk::kRawData);
}
