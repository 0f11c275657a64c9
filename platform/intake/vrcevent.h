#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

// One event of a recorder: a short text tied to a channel number and a time.
struct VRCEvent
{
    static constexpr int kSensorChannel = 254; // shown yellow
    static constexpr int kSystemChannel = 255; // shown red

    int channel = -1;
    QString text;
    QDateTime time; // when it happened in the source

    bool operator==(const VRCEvent& other) const
    {
        return channel == other.channel && text == other.text && time == other.time;
    }
    bool operator!=(const VRCEvent& other) const { return !(*this == other); }
    // Earlier date, or the same date and an earlier time of day (the fields as stored).
    bool operator<(const VRCEvent& other) const
    {
        return time.date() < other.time.date() ||
               (time.date() == other.time.date() && time.time() < other.time.time());
    }
};

// A batch of events as an engine channel sends it. An integer of 0 marks an event to be shown on
// screen; any other value one for the window's event list.
using VRCEventList = QList<QPair<int, VRCEvent>>;

Q_DECLARE_METATYPE(VRCEvent)
Q_DECLARE_METATYPE(VRCEventList)
