/*
 * Keeps the chunk clock in step with the stream. Start tags restart it and video heads move its
 * offset; the video records go no further here, while tags are queued under the brick's own kind.
 * Other blocks go to the base class.
 */
#include "bricks/streams/base/clockedstream.h"

bool CVRC3ClockedStream::onData(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kStreamTag:
        OnTag(block);
        return true;
    case mk::kVRC3Video:
        OnVideoBlock(block);
        return true;
    default:
        return CVRC3Stream::onData(block);
    }
}

void CVRC3ClockedStream::OnTag(const cMemBlock& tag)
{
    if (const TStreamTag* record = payloadOf<TStreamTag>(tag))
        ReleaseTag(*record);
}

void CVRC3ClockedStream::ReleaseTag(TStreamTag copy)
{
    copy.streamKind = mKind;
    if (copy.subKind == mk::kTagStart)
        mClock.OnStartTag(copy.time);
    QueueBlock(cStreamTagBlock(&copy));
}

void CVRC3ClockedStream::OnVideoBlock(const cMemBlock& block)
{
    if (const std::optional<DATA_T_VIDEO> head = videoHeadOf(block))
        mClock.OnVideoHead(*head);
}
