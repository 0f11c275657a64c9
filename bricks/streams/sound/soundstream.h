#pragma once

#include "bricks/streams/base/clockedstream.h"

// The sound stream brick: one sound channel's joined records as coded sound ("SCDA"), timed by
// the chunk start and the latest video record's offset, with the stream configuration from the
// header.
class CVrc3StreamSound : public CVRC3ClockedStream
{
public:
    CVrc3StreamSound();
    ~CVrc3StreamSound() override;

    bool onData(const cMemBlock& block) override;
    bool OnHeader(const cMemBlock& header) override;
    void OnChunkCmd(const cMemBlock& request) override;

    // Tags wait for the first header.
    void OnTag(const cMemBlock& tag) override;
    void OnDataBlock(const cDataBlock& record);
    bool OnStreamInfo(const STREAM_T& entry);

private:
    uint32_t mSampleRate = 0;
    uint32_t mBytesPerSample = 0;
    uint32_t mChannels = 1;
    bool mSoundHeaderSeen = false;
};
