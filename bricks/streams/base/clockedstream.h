#pragma once

#include "bricks/streams/base/chunkclock.h"
#include "bricks/streams/base/stream.h"

// The base of the stream bricks whose records carry no time of their own (sound, raw binary,
// text): a record's time is read off the chunk clock, which the chunk start tags and the video
// records of every channel move, and the stream tags are released with the brick's own kind.
class CVRC3ClockedStream : public CVRC3Stream
{
public:
    // Stream tags and video records; everything else goes to the base.
    bool onData(const cMemBlock& block) override;

    // A copy of the tag with this brick's kind; a start tag restarts the clock.
    virtual void OnTag(const cMemBlock& tag);
    void OnVideoBlock(const cMemBlock& block);

protected:
    // Releases the tag (a copy the caller may have changed) as OnTag describes.
    void ReleaseTag(TStreamTag copy);

    cChunkClock mClock;
};
