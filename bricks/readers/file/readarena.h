#pragma once

#include "bricks/readers/file/readerblocks.h"

#include <array>
#include <cstdint>

class cArchiveFile;

// Reading an archive straight through, a block at a time: consecutive blocks lie one behind the
// other in a larger buffer, so the parser can take a record that straddles two of them as a view
// instead of copying it, and the file is read a buffer at a time (fewer, larger reads). A buffer is
// written again only once every block cut from it is gone.
class cReadArena
{
public:
    // Room for this many full blocks per buffer.
    static constexpr uint32_t kBlocksPerBuffer = 16;

    explicit cReadArena(uint32_t blockSize) : mBlockSize(blockSize) {}

    // The next block of `file` at `position`: up to the block size of bytes, fewer at the end of
    // the file; an empty block at its end or when it cannot be read. Bytes read ahead serve the
    // next calls as long as they go on where the last block ended.
    cRawDataBlock Next(cArchiveFile& file, uint64_t position);

private:
    uint8_t* BufferBytes() const;
    // Makes room for a block in the current buffer, or moves on to another one.
    void MakeRoom();

    const uint32_t mBlockSize;
    std::array<cRawDataBlock, 3> mBuffers;
    size_t mCurrent = 0;
    bool mStarted = false;
    uint32_t mUsed = 0;    // bytes of the current buffer cut into blocks
    uint32_t mFilled = 0;  // bytes of the current buffer read from the file
    uint64_t mAheadAt = 0; // file position of the byte at mUsed, while mFilled > mUsed
};
