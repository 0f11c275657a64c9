/*
 * Registers the maker for Channel::Audio at load time, then keeps the newest frame and passes each
 * one on by signal.
 */
#include "viewer/channels/dspaudiochannel.h"

#include "viewer/channels/channelkinds.h"
#include "viewer/channels/computator.h"
#include "platform/intake/channel.h"

namespace {

const ChannelKindRegistration registration(Channel::Audio, [](Channel* c) { return new DspAudioChannel(c); });

} // namespace

DspAudioChannel::DspAudioChannel(Channel* channel, QObject* parent) : DspChannel(channel, parent) {}

DspAudioChannel::~DspAudioChannel() = default;

QVariant DspAudioChannel::data()
{
    return Computator<QVariant>::call(this, "DspAudioChannel::data", [this] { return QVariant::fromValue(mFrame); });
}

void DspAudioChannel::onData(const QVariant& data)
{
    const AudioFrame frame = data.canConvert<AudioFrame>() ? data.value<AudioFrame>() : AudioFrame();
    // mFrame is still the old frame here, so a directly connected slot that calls data() reads the
    // previous format.
    if (frame.format != mFrame.format || frame.rate != mFrame.rate)
        emit formatChanged();
    mFrame = frame;
    emit frameArrived(frame);
}
