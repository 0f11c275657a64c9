#pragma once

#include "viewer/channels/dspchannel.h"
#include "platform/intake/vrcevent.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMultiMap>
#include <QPair>

#include <functional>

// The events on screen, under the local arrival time of their batch, oldest first. Every event of
// a batch is kept, though they share their key.
using EventMap = QMultiMap<QDateTime, VRCEvent>;
Q_DECLARE_METATYPE(EventMap)

// The display channel of a recorder's events: keeps the ones to be shown on screen for a few
// seconds after they arrive and the others as the window's event list, and tells of every batch.
class OVFRONT_EXPORT DspEventChannel : public DspChannel
{
    Q_OBJECT

public:
    using LastEvent = QPair<QDateTime, QPair<QString, int>>;
    using Clock = std::function<QDateTime()>;

    explicit DspEventChannel(Channel* channel, QObject* parent = nullptr);
    ~DspEventChannel() override;

    // The screen events, after the old ones have gone.
    QVariant data() override;
    VRCEventList events();
    // Arrival time, text and channel of the last event of the last batch.
    LastEvent lastEvent();

    // The local time of day the channels go by; the system clock unless a test sets one.
    static void setClock(Clock clock);
    static QDateTime now();

signals:
    void eventsAdded(const VRCEventList& l);

public slots:
    void onData(const QVariant& data) override;

private:
    void expire();
    int showTime(int channel) const;

    EventMap mScreenEvents;
    LastEvent mLast{QDateTime(), {QString(), 0}};
    VRCEventList mEvents;
    QElapsedTimer mSettingsClock;
    int mShowOrdinary = 3;
    int mShowSystem = 5;
    int mShowSensor = 3;
};
