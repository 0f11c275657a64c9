/*
 * Lets other threads read and edit what belongs to the engine thread. Incoming signals restart the
 * clock and reach onData() or onMessage(), while the accessors run their bodies in this object's
 * thread and block the caller meanwhile. That thread must therefore be running its event loop when
 * another one calls.
 */
#include "viewer/channels/dspchannel.h"

#include "viewer/channels/computator.h"
#include "platform/intake/channel.h"

DspChannel::DspChannel(Channel* channel, QObject* parent) : QObject(parent), mChannel(channel)
{
    registerIntakeMetaTypes();
    if (mChannel) {
        // The clock first, then the kind stores the value, then the receivers hear of it.
        connect(mChannel, &Channel::sigData, this, &DspChannel::lastTimeChanged);
        connect(mChannel, &Channel::sigData, this, &DspChannel::onData);
        connect(mChannel, &Channel::sigData, this, &DspChannel::sigData);
        connect(mChannel, &Channel::sigMessage, this, &DspChannel::lastTimeChanged);
        connect(mChannel, &Channel::sigMessage, this, &DspChannel::onMessage);
    }
    mLastData.start();
}

DspChannel::~DspChannel() = default;

int DspChannel::lastDataElapsed()
{
    // INT_MAX milliseconds are about 24.8 days; a longer silence stays at that value instead of
    // overflowing int.
    return Computator<int>::call(this, "DspChannel::lastDataElapsed",
                                 [this] { return int(std::min<qint64>(mLastData.elapsed(), INT_MAX)); });
}

Channel* DspChannel::channel()
{
    return Computator<Channel*>::call(this, "DspChannel::channel", [this] { return mChannel; });
}

QDomElement DspChannel::domElement()
{
    // A QDomElement is a handle, so the returned copy still refers to the same node of the
    // document.
    return Computator<QDomElement>::call(this, "DspChannel::domElement", [this] { return mElement; });
}

bool DspChannel::setDomElement(QDomElement element)
{
    return Computator<bool>::call(this, "DspChannel::setDomElement", [this, element] {
        mElement = element;
        // Computator stores a result, so the call cannot return void; true says only that it ran.
        return true;
    });
}

QString DspChannel::attribute(const QString& name, const QString& defaultValue)
{
    return Computator<QString>::call(this, "DspChannel::attribute", [this, name, defaultValue] {
        return mElement.isNull() ? defaultValue : mElement.attribute(name, defaultValue);
    });
}

bool DspChannel::setAttribute(const QString& name, const QString& value)
{
    return Computator<bool>::call(this, "DspChannel::setAttribute", [this, name, value] {
        mElement.setAttribute(name, value);
        return true;
    });
}

bool DspChannel::removeAttribute(const QString& name)
{
    return Computator<bool>::call(this, "DspChannel::removeAttribute", [this, name] {
        mElement.removeAttribute(name);
        return true;
    });
}

// Empty so that kinds without messages need no override; a message still restarts the clock.
void DspChannel::onMessage(const VRCMessage&) {}

void DspChannel::lastTimeChanged()
{
    mLastData.restart();
}
