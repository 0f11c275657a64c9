#pragma once

#include "readerblocks.h"

#include <array>
#include <cstdint>

// Buffers for reading an archive straight through: consecutive reads land one behind the other in
// a larger buffer, so the blocks sent for them follow each other in memory and the parser can take
// a record that straddles two of them as a view instead of copying it. A buffer is written again
// only once every block cut from it is gone.
class cReadArena
{
public:
    // Room for this many full reads per buffer.
    static constexpr uint32_t kReadsPerBuffer = 16;

    explicit cReadArena(uint32_t readSize) : mReadSize(readSize) {}

    // Room for up to the read size of bytes; the block for them is cut with Cut once they are read.
    uint8_t* Room();
    // The block of the first n bytes of the room last handed out (n at most the read size).
    cRawDataBlock Cut(uint32_t n);

private:
    const uint32_t mReadSize;
    std::array<cRawDataBlock, 3> mBuffers;
    size_t mCurrent = 0;
    uint32_t mUsed = 0;
    bool mStarted = false;
};
