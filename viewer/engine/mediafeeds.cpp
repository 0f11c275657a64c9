#include "viewer/engine/mediafeeds.h"

#include "viewer/engine/patroldata.h"

#include "bricks/messages/catalogue/blocks.h"
#include "bricks/messages/catalogue/kinds.h"
#include "bricks/messages/container/format.h"
#include "platform/intake/channel.h"
#include "platform/intake/patrol.h"

#include <QGeoPositionInfo>

namespace {

// Patrol records that cannot be read are reported once per this many, so a damaged archive cannot
// flood the messages.
constexpr size_t kMaxMessages = 16;

int64_t binaryTime(const cMemBlock& block)
{
    if (block.GetSize() < sizeof(TRawBinaryData))
        return 0;
    return int64_t(cRawBinaryBlock(block).GetRecord()->time);
}

// When a position is due. The streams time a text block no closer than its chunk (by the latest
// camera picture, or the chunk's start); the receiver's own time of the fix is closer, and is
// taken when it lies within the chunk that brought it. A receiver whose clock is off from the
// recorder's falls back on the block's time.
int64_t positionTime(const gpsdata::sPosition& p)
{
    const int64_t blockMs = int64_t(p.timeMs);
    const QDateTime stamp = p.position.timestamp();
    if (!stamp.isValid())
        return blockMs;
    const int64_t fixMs = stamp.toMSecsSinceEpoch();
    return fixMs >= blockMs && fixMs < blockMs + int64_t(vrc3::kChunkMs) ? fixMs : blockMs;
}

} // namespace

bool cMediaFeeds::ArchiveChannelOf(int kind, const QDomElement& element, uint32_t& channel)
{
    bool ok = false;
    switch (kind) {
    case Channel::Audio: {
        const int value = element.attribute(QStringLiteral("audiochannel")).toInt(&ok);
        if (!ok || (value != 16 && value != 17))
            return false; // "None", or no sound stream of a recorder
        channel = uint32_t(value);
        return true;
    }
    case Channel::GPS:
        channel = uint32_t(gpsdata::kGpsChannel); // the recorder's one GPS track
        return true;
    case Channel::Patrol:
        channel = uint32_t(patrolrecord::kPatrolChannel);
        return true;
    default:
        return false;
    }
}

bool cMediaFeeds::Take(uint32_t channel, const cMemBlock& block)
{
    const uint32_t type = block.GetType();
    if (type == mk::kRawSound) {
        const AudioFrame frame = sounddata::toFrame(block);
        const int64_t timeMs = int64_t(sounddata::blockTime(block));
        std::lock_guard guard(mLock);
        if (!mForward || !frame.hasSound() || timeMs >= mEndMs)
            return true;
        auto [it, made] = mSound.try_emplace(channel);
        if (made)
            it->second.keeper.restart(mFloorMs);
        if (auto out = it->second.keeper.take(timeMs, frame))
            it->second.pacer.push(*out);
        return true;
    }
    if (channel == gpsdata::kGpsChannel && (type == mk::kEncodedText || type == mk::kRawBinary)) {
        std::lock_guard guard(mLock);
        auto& feed = mGps[channel];
        if (!feed)
            feed = std::make_unique<gpsdata::cGpsFeed>();
        for (const gpsdata::sPosition& p : feed->take(block))
            Hold(channel, positionTime(p), QVariant::fromValue(p.position));
        return true;
    }
    if (channel == uint32_t(patrolrecord::kPatrolChannel) && type == mk::kRawBinary) {
        const patrolrecord::sParsed parsed = patroldata::fromBlock(block);
        std::lock_guard guard(mLock);
        switch (parsed.kind) {
        case patrolrecord::sParsed::Track:
            Hold(channel, binaryTime(block), QVariant::fromValue(parsed.track));
            break;
        case patrolrecord::sParsed::Panorama:
            Hold(channel, binaryTime(block), QVariant::fromValue(parsed.panorama));
            break;
        case patrolrecord::sParsed::Invalid:
            if (mMessages.size() < kMaxMessages) {
                VRCMessage message;
                message.kind = 1;
                message.level = 1;
                message.caption = QStringLiteral("Damaged patrol data");
                message.details = parsed.error;
                mMessages.emplace_back(channel, message);
            }
            break;
        case patrolrecord::sParsed::Foreign:
            break;
        }
        return true;
    }
    return false;
}

void cMediaFeeds::Hold(uint32_t channel, int64_t timeMs, QVariant data)
{
    if (mWaiting.size() >= kMaxWaiting)
        mWaiting.pop_front();
    mWaiting.push_back(TTimed{channel, timeMs, std::move(data)});
}

void cMediaFeeds::Restart(int64_t fromMs, bool forward)
{
    std::lock_guard guard(mLock);
    mForward = forward;
    mFloorMs = fromMs;
    for (auto& [channel, sound] : mSound) {
        sound.keeper.restart(fromMs);
        sound.pacer.clear();
    }
    for (auto& [channel, feed] : mGps)
        feed->restart();
    mWaiting.clear();
}

void cMediaFeeds::SetEnd(int64_t endMs)
{
    std::lock_guard guard(mLock);
    mEndMs = endMs;
}

std::vector<cMediaFeeds::TOut> cMediaFeeds::Due(int64_t clockMs, double rate)
{
    std::vector<TOut> out;
    std::lock_guard guard(mLock);
    // Sound plays forward only; while paused it waits where it is.
    if (rate > 0 && mForward)
        for (auto& [channel, sound] : mSound)
            if (auto frame = sound.pacer.due(clockMs)) // one frame a tick: the channel keeps the newest
                out.push_back(TOut{channel, QVariant::fromValue(*frame)});
    // Backward the chain brings each chunk's data oldest first, chunk after chunk going back.
    const bool backward = !mForward;
    for (auto it = mWaiting.begin(); it != mWaiting.end();) {
        const bool reached = backward ? it->timeMs >= clockMs : it->timeMs <= clockMs;
        if (!reached) {
            ++it;
            continue;
        }
        out.push_back(TOut{it->channel, std::move(it->data)});
        it = mWaiting.erase(it);
    }
    return out;
}

std::vector<std::pair<uint32_t, VRCMessage>> cMediaFeeds::TakeMessages()
{
    std::lock_guard guard(mLock);
    std::vector<std::pair<uint32_t, VRCMessage>> messages;
    std::swap(messages, mMessages);
    return messages;
}
