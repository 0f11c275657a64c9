#pragma once

#include "viewer/channels/dspchannel.h"
#include "platform/intake/activitylist.h"
#include "platform/intake/videoframe.h"

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QPair>

// The display channel of a camera: keeps the newest frame and the messages the engine sends about
// the source, relays preview frames and activity, and passes camera commands to the engine.
class OVFRONT_EXPORT DspVideoChannel : public DspChannel
{
    Q_OBJECT

public:
    using Range = QPair<QDateTime, QDateTime>;

    explicit DspVideoChannel(Channel* channel, QObject* parent = nullptr);
    ~DspVideoChannel() override;

    // A QImage sharing the newest frame's pixels; null before the first.
    QVariant data() override;
    VRCMessage message();
    bool requestPreview(Range range);
    bool requestActivity(int cells, Range range);
    bool egineControl(QVariant command);

signals:
    void sigPreview(const VideoFrame& frame);
    void sigActivity(const ActivityList& activity);

public slots:
    void onData(const QVariant& data) override;
    void onMessage(const VRCMessage& message) override;

private:
    QImage mFrame;
    QMap<int, VRCMessage> mMessages; // the last message of each level
    VRCMessage mCurrent;             // the one shown
};
