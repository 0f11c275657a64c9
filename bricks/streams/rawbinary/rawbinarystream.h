#pragma once

#include "chunkclock.h"
#include "stream.h"

// The raw binary stream brick: one channel's joined records as raw binary data ("BRaw"), timed by
// the chunk start and the latest video record's offset.
class cVRC3RawBinaryStream : public CVRC3Stream
{
public:
    cVRC3RawBinaryStream();
    ~cVRC3RawBinaryStream() override;

    bool onData(const cMemBlock& block) override;
    bool OnHeader(const cMemBlock& header) override;
    void OnChunkCmd(const cMemBlock& request) override;
    void DoReset() override;

    void OnTag(const cMemBlock& tag);
    void OnDataBlock(const cDataBlock& record);
    void OnVideoBlock(const cMemBlock& block);
    bool OnStreamInfo(const STREAM_T& entry);

    uint64_t Now() const { return mClock.Now(); }

private:
    cChunkClock mClock;
    cHeaderBlock mHeader;
};
