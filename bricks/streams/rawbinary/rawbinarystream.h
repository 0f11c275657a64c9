#pragma once

#include "bricks/streams/base/clockedstream.h"

// The raw binary stream brick: one channel's joined records as raw binary data ("BRaw"), timed by
// the chunk start and the latest video record's offset.
class cVRC3RawBinaryStream : public CVRC3ClockedStream
{
public:
    cVRC3RawBinaryStream();
    ~cVRC3RawBinaryStream() override;

    bool onData(const cMemBlock& block) override;
    bool OnHeader(const cMemBlock& header) override;
    void OnChunkCmd(const cMemBlock& request) override;
    void DoReset() override;

    void OnDataBlock(const cDataBlock& record);
    bool OnStreamInfo(const STREAM_T& entry);

private:
    cHeaderBlock mHeader;
};
