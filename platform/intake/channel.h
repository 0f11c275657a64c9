#pragma once

#include "platform/intake/export.h"
#include "platform/intake/vrcmessage.h"

#include <QObject>
#include <QVariant>

// An engine channel: made by the engine controller for one channel element of a template. It
// sends what its source produces on sigData (the kind decides what the value holds) and the
// source's messages on sigMessage; both may be emitted in any thread. Owned and deleted by the
// controller.
class INTAKE_EXPORT Channel : public QObject
{
    Q_OBJECT

public:
    enum Kind
    {
        Unknown = 0,
        Audio = 1,       // an AudioFrame
        Video = 2,       // a QWeakPointer<QImage> to the newest picture
        Event = 3,       // a VRCEventList
        Information = 4, // a ChannelInfo
        GPS = 5,         // a QGeoPositionInfo
        Patrol = 6,      // a panorama or a track of the patrol camera
    };

    explicit Channel(int kind, QObject* parent = nullptr);
    ~Channel() override;

    // Readable at once after creation; a value outside Audio..Patrol cannot be shown.
    int kind;

signals:
    void sigData(const QVariant& data);
    void sigMessage(const VRCMessage& message);
};

// Registers the value types that engine channels send across threads, once per process.
INTAKE_EXPORT void registerIntakeMetaTypes();
