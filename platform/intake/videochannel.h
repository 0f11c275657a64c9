#pragma once

#include "platform/intake/activitylist.h"
#include "platform/intake/channel.h"
#include "platform/intake/videoframe.h"

#include <QDateTime>
#include <QPair>

// The engine channel of a camera. Besides its pictures it answers the timeline's requests for
// preview frames and activity, and passes camera commands on.
class INTAKE_EXPORT VideoChannel : public Channel
{
    Q_OBJECT

public:
    using Range = QPair<QDateTime, QDateTime>;

    explicit VideoChannel(QObject* parent = nullptr);
    ~VideoChannel() override;

    // Preview frames of the range come later on sigPreview.
    virtual void requestPreview(const Range& range);
    // One histogram of `cells` cells over the range comes later on sigActivity.
    virtual void requestActivity(int cells, const Range& range);
    // A camera control command, passed on to the camera.
    virtual void control(const QVariant& command);

signals:
    void sigPreview(const VideoFrame& frame);
    void sigActivity(const ActivityList& activity);
};
