#pragma once

#include "platform/intake/channelinfo.h"

#include <cstdint>

// What an information channel shows: the source's own state as its notifications reported it,
// with the time of the picture on screen, the recording's range and the play state added. Sent
// only when something changed.
class cInfoState
{
public:
    void SetReported(const ChannelInfo& info);
    // The recording's range as the chain knows it; kept only when the notifications gave none.
    void SetRange(uint64_t startMs, uint64_t endMs);
    void SetSourceTime(uint64_t timeMs);
    void SetStatus(int speed);

    // The state to send, when it differs from the last one sent.
    bool TakeChanged(ChannelInfo& info);

    static bool Same(const ChannelInfo& a, const ChannelInfo& b);

private:
    ChannelInfo Compose() const;

    ChannelInfo mReported;
    uint64_t mRangeStart = 0;
    uint64_t mRangeEnd = 0;
    bool mHasRange = false;
    uint64_t mSourceTime = 0;
    bool mHasSourceTime = false;
    int mStatus = 0;
    ChannelInfo mSent;
    bool mEverSent = false;
};
