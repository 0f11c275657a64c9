#pragma once

#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/catalogue/streamrecords.h"
#include "bricks/messages/container/datarecord.h"

#include <cstdint>

// The time of records that carry none of their own (sound, text, raw binary): the latest chunk
// start plus the time offset of the latest video record of the archive, whatever its channel.
class cChunkClock
{
public:
    void OnStartTag(uint64_t timeMs)
    {
        mChunkTime = timeMs;
        mOffset = 0;
    }
    // A whole video record or the first piece of a split one; others change nothing.
    void OnVideoHead(const DATA_T_VIDEO& head)
    {
        if (head.pieceClass() < vrc3::kPieceFirst)
            return;
        mOffset = vrc3::frameOffsetMs(head.frameType, head.timeOffset);
    }
    void Clear()
    {
        mChunkTime = 0;
        mOffset = 0;
    }
    uint64_t Now() const { return mChunkTime + mOffset; }
    uint64_t ChunkTime() const { return mChunkTime; }
    uint64_t Offset() const { return mOffset; }

private:
    uint64_t mChunkTime = 0; // ms
    uint64_t mOffset = 0;    // ms
};
