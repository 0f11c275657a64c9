/*
 * Stores the engine's latest position as it came and returns a copy through Computator, in the
 * channel's thread.
 */
#include "viewer/channels/dspgpschannel.h"

#include "viewer/channels/channelkinds.h"
#include "viewer/channels/computator.h"
#include "platform/intake/channel.h"

#include <QGeoPositionInfo>

namespace {

const ChannelKindRegistration registration(Channel::GPS, [](Channel* c) { return new DspGPSChannel(c); });

} // namespace

void registerGeoPositionType()
{
    static const bool registered = [] {
        // The name lets queued connections and string-based lookups find the type.
        qRegisterMetaType<QGeoPositionInfo>("QGeoPositionInfo");
        return true;
    }();
    (void)registered;
}

DspGPSChannel::DspGPSChannel(Channel* channel, QObject* parent) : DspChannel(channel, parent)
{
    registerGeoPositionType();
}

DspGPSChannel::~DspGPSChannel() = default;

QVariant DspGPSChannel::data()
{
    return Computator<QVariant>::call(this, "DspGPSChannel::data", [this] { return mData; });
}

void DspGPSChannel::onData(const QVariant& data)
{
    // Written directly, without Computator, so the call must arrive in the channel's own thread.
    mData = data;
}
