/*
 * Sets up an engine channel: the constructor stores the kind and registers the value types with
 * Qt's meta-type system before the channel can emit anything. Queued signals between threads need
 * their argument types registered so that Qt can copy them.
 */
#include "platform/intake/channel.h"

#include "platform/intake/activitylist.h"
#include "platform/intake/audioframe.h"
#include "platform/intake/channelinfo.h"
#include "platform/intake/patrol.h"
#include "platform/intake/videoframe.h"
#include "platform/intake/vrcevent.h"

#include <QImage>
#include <QWeakPointer>

Channel::Channel(int kind, QObject* parent) : QObject(parent), kind(kind)
{
    registerIntakeMetaTypes();
}

Channel::~Channel() = default;

void registerIntakeMetaTypes()
{
    // The initialiser of a local static runs once even when channels are created in several
    // threads; later calls do nothing.
    static const bool registered = [] {
        qRegisterMetaType<VRCMessage>("VRCMessage");
        qRegisterMetaType<ChannelInfo>("ChannelInfo");
        qRegisterMetaType<AudioFrame>("AudioFrame");
        qRegisterMetaType<VideoFrame>("VideoFrame");
        qRegisterMetaType<ActivityList>("ActivityList");
        qRegisterMetaType<VRCEvent>("VRCEvent");
        qRegisterMetaType<VRCEventList>("VRCEventList");
        qRegisterMetaType<QWeakPointer<QImage>>("QWeakPointer<QImage>");
        qRegisterMetaType<sCalibrationPoint>("sCalibrationPoint");
        qRegisterMetaType<PatrolChannelTrack>("PatrolChannelTrack");
        qRegisterMetaType<PatrolChannelPanorama>("PatrolChannelPanorama");
        return true;
    }();
    (void)registered;
}
