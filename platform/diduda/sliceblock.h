#pragma once

#include "platform/diduda/memblock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// A block whose payload is a stretch of bytes that already lies in other blocks: a record parsed
// out of received raw bytes, one read of an archive into a larger buffer. The bytes are not
// copied; the blocks they lie in (one, or a few whose bytes follow each other in memory) stay
// alive with the slice. A writer gets a private copy in a node of family Block, since the bytes
// are shared.
// The most blocks one slice can lie in.
inline constexpr size_t kMaxSliceOwners = 3;

template <class Block> class cSliceNode final : public cMemBlock::node
{
public:
    static constexpr size_t kMaxOwners = kMaxSliceOwners;

    cSliceNode(std::span<const cMemBlock* const> owners, const uint8_t* at, uint32_t size, uint32_t kind)
        : mAt(at)
    {
        for (size_t i = 0; i < owners.size() && i < kMaxOwners; ++i)
            mOwners[i] = *owners[i];
        mType = kind;
        mSize = size;
    }

    void release() override
    {
        if (dropRef())
            delete this;
    }

    cMemBlock::node* clone() override
    {
        cMemBlock::node* copy = Block::node::create(1, mType, mSize, mAt);
        release();
        return copy;
    }

    void* payload() override { return const_cast<uint8_t*>(mAt); }

private:
    ~cSliceNode() override = default;

    std::array<cMemBlock, kMaxOwners> mOwners;
    const uint8_t* mAt;
};

// The slice as a block of family Block. The caller makes sure that [at, at + size) lies within
// the payloads of `owners` (at most kMaxSliceOwners of them).
template <class Block>
Block sliceBlock(std::span<const cMemBlock* const> owners, const uint8_t* at, uint32_t size, uint32_t kind)
{
    struct adopting : cMemBlock
    {
        explicit adopting(cMemBlock::node* n) : cMemBlock(n) {}
    };
    return Block(adopting(new cSliceNode<Block>(owners, at, size, kind)));
}
