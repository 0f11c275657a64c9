#pragma once

#include "bricks/readers/file/readerblocks.h"

#include <array>
#include <cstdint>

// The buffers a serving reader reads chunks into. A chunk goes out as a slice of one of a few
// buffers that are kept and written again once nothing looks into them, so a play reads into
// memory it has touched before instead of a new block of each chunk's own size (which the block
// pool would keep, one node per size seen, as the sizes wander).
class cChunkBuffers
{
public:
    // Buffers kept; more are made only while every kept one is still in use downstream.
    static constexpr size_t kKept = 3;
    // Capacities are rounded up to this, so a chunk a little larger than the last still fits.
    static constexpr uint32_t kGranule = 256u << 10;

    // Room for `size` bytes that no block looks into any more; null when it cannot be had.
    uint8_t* Take(uint32_t size);
    // The first `size` bytes of the room last taken, as a raw data block.
    cRawDataBlock Block(uint32_t size) const;

private:
    std::array<cRawDataBlock, kKept> mBuffers;
    size_t mCurrent = 0;
};
