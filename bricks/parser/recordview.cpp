/*
 * Makes data record blocks that point straight into a received raw block, holding that block for
 * the node's lifetime and copying only on clone.
 */
#include "recordview.h"

namespace {

// Hands a node the caller made to a handle.
class cAdoptingBlock : public cMemBlock
{
public:
    explicit cAdoptingBlock(cMemBlock::node* n) : cMemBlock(n) {}
};

} // namespace

cRecordViewNode::cRecordViewNode(const cMemBlock& raw, const uint8_t* at, uint32_t size, uint32_t kind)
    : mRaw(raw), mAt(at)
{
    mType = kind;
    mSize = size;
}

void cRecordViewNode::release()
{
    mLock.Lock();
    const bool last = --mRefs == 0;
    mLock.Unlock();
    if (last)
        delete this;
}

cMemBlock::node* cRecordViewNode::clone()
{
    // Copy before releasing: dropping the last reference deletes this node and its hold on the
    // bytes mAt points to.
    cMemBlock::node* copy = cDataBlock::node::create(1, mType, mSize, mAt);
    release();
    return copy;
}

void* cRecordViewNode::payload()
{
    return const_cast<uint8_t*>(mAt);
}

cDataBlock recordView(const cMemBlock& raw, const uint8_t* at, uint32_t size, uint32_t kind)
{
    return cDataBlock(cAdoptingBlock(new cRecordViewNode(raw, at, size, kind)));
}
