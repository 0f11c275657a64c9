/*
 * Merges what the notifications reported with the range, picture time and play state kept here,
 * and hands out the result when it differs from the last one sent. The setters only store values;
 * Compose builds the state afresh at each TakeChanged.
 */
#include "viewer/engine/infostate.h"

void cInfoState::SetReported(const ChannelInfo& info)
{
    mReported = info;
}

void cInfoState::SetRange(uint64_t startMs, uint64_t endMs)
{
    mRangeStart = startMs;
    mRangeEnd = endMs;
    mHasRange = true;
}

void cInfoState::SetSourceTime(uint64_t timeMs)
{
    mSourceTime = timeMs;
    mHasSourceTime = true;
}

void cInfoState::SetStatus(int speed)
{
    mStatus = speed;
}

ChannelInfo cInfoState::Compose() const
{
    ChannelInfo info = mReported;
    const bool reportedRange = info.timeRange.first.isValid() && info.timeRange.second.isValid();
    // A reported range wins only when both its ends are valid; with one end missing the stored
    // range replaces the pair.
    if (!reportedRange && mHasRange)
        info.timeRange = {QDateTime::fromMSecsSinceEpoch(qint64(mRangeStart), Qt::UTC),
                          QDateTime::fromMSecsSinceEpoch(qint64(mRangeEnd), Qt::UTC)};
    if (mHasSourceTime)
        info.sourceTime = QDateTime::fromMSecsSinceEpoch(qint64(mSourceTime), Qt::UTC);
    info.status = mStatus;
    return info;
}

bool cInfoState::TakeChanged(ChannelInfo& info)
{
    ChannelInfo now = Compose();
    if (mEverSent && Same(now, mSent))
        return false;
    // Nothing known yet is nothing to show.
    if (!mEverSent && !now.timeRange.first.isValid() && !now.sourceTime.isValid() && now.caption1.isEmpty() &&
        now.timeZone.isEmpty() && now.frameRate < 0)
        return false;
    mSent = now;
    mEverSent = true;
    info = now;
    return true;
}

bool cInfoState::Same(const ChannelInfo& a, const ChannelInfo& b)
{
    // A field left out of this comparison would not be sent when it alone changes, so a new field
    // of ChannelInfo belongs here too.
    return a.caption1 == b.caption1 && a.caption2 == b.caption2 && a.timeZone == b.timeZone &&
           a.frameRate == b.frameRate && a.counter == b.counter && a.bitRate == b.bitRate &&
           a.sourceTime == b.sourceTime && a.progress == b.progress && a.status == b.status &&
           a.timeRange == b.timeRange && a.maskWidth == b.maskWidth && a.maskHeight == b.maskHeight &&
           a.mask == b.mask && a.horizontalScale == b.horizontalScale && a.verticalScale == b.verticalScale;
}
