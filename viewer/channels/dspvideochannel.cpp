/*
 * Keeps one current picture and one current message for a camera, and forwards requests to the
 * engine's video channel. A frame clears the messages, while a message leaves the last frame in
 * place. Among stored messages the highest level is shown, and withdrawing it brings back the next
 * one below. Requests run through Computator and return false when the engine channel is missing
 * or is not a video channel.
 */
#include "viewer/channels/dspvideochannel.h"

#include "viewer/channels/channelkinds.h"
#include "viewer/channels/computator.h"
#include "platform/intake/videochannel.h"

#include <QSharedPointer>
#include <QWeakPointer>

namespace {

const ChannelKindRegistration registration(Channel::Video,
                                           [](Channel* c) { return new DspVideoChannel(c); });

bool differs(const VRCMessage& a, const VRCMessage& b)
{
    return a.level != b.level || a.kind != b.kind || a.caption != b.caption || a.details != b.details;
}

} // namespace

DspVideoChannel::DspVideoChannel(Channel* channel, QObject* parent) : DspChannel(channel, parent)
{
    // For an engine channel of another type the cast gives null and nothing is relayed.
    if (auto* video = qobject_cast<VideoChannel*>(channel)) {
        connect(video, &VideoChannel::sigPreview, this, &DspVideoChannel::sigPreview);
        connect(video, &VideoChannel::sigActivity, this, &DspVideoChannel::sigActivity);
    }
}

DspVideoChannel::~DspVideoChannel() = default;

QVariant DspVideoChannel::data()
{
    return Computator<QVariant>::call(this, "DspVideoChannel::data", [this] { return QVariant(mFrame); });
}

VRCMessage DspVideoChannel::message()
{
    return Computator<VRCMessage>::call(this, "DspVideoChannel::message", [this] { return mCurrent; });
}

bool DspVideoChannel::requestPreview(Range range)
{
    return Computator<bool>::call(this, "DspVideoChannel::requestPreview", [this, range] {
        // Looked up on each call, inside the channel's thread, because the engine channel may have
        // gone since the last one; the cast of a null pointer gives null.
        auto* video = qobject_cast<VideoChannel*>(engineChannel());
        if (!video)
            return false;
        video->requestPreview(range);
        return true;
    });
}

bool DspVideoChannel::requestActivity(int cells, Range range)
{
    return Computator<bool>::call(this, "DspVideoChannel::requestActivity", [this, cells, range] {
        auto* video = qobject_cast<VideoChannel*>(engineChannel());
        if (!video)
            return false;
        video->requestActivity(cells, range);
        return true;
    });
}

bool DspVideoChannel::egineControl(QVariant command)
{
    return Computator<bool>::call(this, "DspVideoChannel::egineControl", [this, command] {
        auto* video = qobject_cast<VideoChannel*>(engineChannel());
        if (!video)
            return false;
        video->control(command);
        return true;
    });
}

void DspVideoChannel::onData(const QVariant& data)
{
    if (!data.canConvert<QWeakPointer<QImage>>())
        return;
    // The engine owns the frame and may already have released it. The strong reference keeps it
    // alive while it is copied; if it has gone, the old frame and the messages stay.
    const QSharedPointer<QImage> image = data.value<QWeakPointer<QImage>>().toStrongRef();
    if (!image)
        return;
    mFrame = *image;
    // Messages are shown only while no frames come.
    mCurrent.kind = VRCMessage::None;
    // Below every valid level, so the next message is shown whatever its level.
    mCurrent.level = -1;
    mMessages.clear();
}

void DspVideoChannel::onMessage(const VRCMessage& message)
{
    // Levels come from the engine: only the seven known ones are kept.
    if (message.level < 0 || message.level >= VRCMessage::kLevels)
        return;
    if (message.kind >= 1 && message.kind <= 3) {
        mMessages.insert(message.level, message);
        // While level 4 is shown, a message of level 1 is only stored, and one of level 4 or 5
        // replaces it. A repeat of the shown message changes nothing.
        if (message.level >= mCurrent.level && differs(message, mCurrent))
            mCurrent = message;
        return;
    }
    if (message.kind != VRCMessage::Withdraw)
        return;
    VRCMessage& withdrawn = mMessages[message.level];
    withdrawn.kind = VRCMessage::None;
    withdrawn.level = -1;
    // Withdrawing a level that is not on show only updates the store.
    if (message.level != mCurrent.level)
        return;
    // Searches from the highest level down: if 4 is withdrawn while 1 and 2 are stored, 2 is shown
    // next.
    for (int level = VRCMessage::kLevels - 1; level >= 0; --level) {
        const VRCMessage& candidate = mMessages[level];
        if (candidate.kind != VRCMessage::None) {
            mCurrent = candidate;
            return;
        }
    }
    // Only kind and level are reset; caption and details keep their old text, so a reader must
    // check kind first.
    mCurrent.kind = VRCMessage::None;
    mCurrent.level = -1;
}
