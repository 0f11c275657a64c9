/*
 * Sorts each batch of recorder events into a timed on-screen map and a plain list. A batch gets
 * one arrival time, which is both the map key and the start of its time on screen. Old entries are
 * dropped when a batch arrives and when data() is read; no timer does it, so a reader must keep
 * polling.
 */
#include "viewer/channels/dspeventchannel.h"

#include "viewer/channels/channelkinds.h"
#include "viewer/channels/computator.h"
#include "settings/ovsettings.h"
#include "platform/intake/channel.h"

#include <QMutex>

namespace {

const ChannelKindRegistration registration(Channel::Event,
                                           [](Channel* c) { return new DspEventChannel(c); });

constexpr qint64 kSettingsRereadMs = 14999;

QMutex gClockLock;
DspEventChannel::Clock gClock;

} // namespace

DspEventChannel::DspEventChannel(Channel* channel, QObject* parent) : DspChannel(channel, parent)
{
    static const bool registered = [] {
        qRegisterMetaType<EventMap>("EventMap");
        return true;
    }();
    (void)registered;
}

DspEventChannel::~DspEventChannel() = default;

void DspEventChannel::setClock(Clock clock)
{
    QMutexLocker locker(&gClockLock);
    gClock = std::move(clock);
}

QDateTime DspEventChannel::now()
{
    QMutexLocker locker(&gClockLock);
    // The clock runs with the lock held, so it must not call now() or setClock() itself, or it
    // would deadlock.
    return gClock ? gClock() : QDateTime::currentDateTime();
}

QVariant DspEventChannel::data()
{
    return Computator<QVariant>::call(this, "DspEventChannel::data", [this] {
        expire();
        return QVariant::fromValue(mScreenEvents);
    });
}

VRCEventList DspEventChannel::events()
{
    return Computator<VRCEventList>::call(this, "DspEventChannel::events", [this] { return mEvents; });
}

DspEventChannel::LastEvent DspEventChannel::lastEvent()
{
    return Computator<LastEvent>::call(this, "DspEventChannel::lastEvent", [this] { return mLast; });
}

void DspEventChannel::onData(const QVariant& data)
{
    const VRCEventList batch = data.value<VRCEventList>();
    const QDateTime arrival = now();
    for (const auto& pair : batch) {
        // A first value of 0 sends the event to the screen map; other values send it to the list.
        if (pair.first != 0)
            mEvents.append(pair);
        else
            mScreenEvents.insert(mScreenEvents.cend(), arrival, pair.second); // after its batch-mates
    }
    // An empty batch leaves lastEvent() as it was and emits nothing, but old events still expire
    // below.
    if (!batch.isEmpty()) {
        mLast = {arrival, {batch.last().second.text, batch.last().second.channel}};
        emit eventsAdded(batch);
    }
    expire();
}

int DspEventChannel::showTime(int channel) const
{
    if (channel == VRCEvent::kSensorChannel)
        return mShowSensor;
    if (channel == VRCEvent::kSystemChannel)
        return mShowSystem;
    return mShowOrdinary;
}

void DspEventChannel::expire()
{
    // The show times are read on the first call and then again once 15000 ms have passed, so a
    // changed setting takes effect without reading the settings on each call.
    if (!mSettingsClock.isValid() || mSettingsClock.elapsed() > kSettingsRereadMs) {
        mSettingsClock.start();
        mShowOrdinary = OVSettings::eventShowTime(0);
        mShowSystem = OVSettings::eventShowTime(VRCEvent::kSystemChannel);
        mShowSensor = OVSettings::eventShowTime(VRCEvent::kSensorChannel);
    }
    const QDateTime current = now();
    bool removed = false;
    for (auto it = mScreenEvents.begin(); it != mScreenEvents.end();) {
        // With a show time of 3, an event that arrived at 12:00:00 stays at 12:00:02 and goes at
        // 12:00:03.
        if (it.key().secsTo(current) >= showTime(it.value().channel)) {
            it = mScreenEvents.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed)
        lastTimeChanged();
}
