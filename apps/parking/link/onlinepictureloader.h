#pragma once

#include "apps/parking/records/onlinerecord.h"

#include <QString>

#include <memory>

class OnLineEvent;
class StopSignal;

// Retries the photo of a pass in the background until it arrives or the retry time is used up.
class OnlinePictureLoader
{
public:
    OnlinePictureLoader(const OnLineRecord& record, const QString& address, const QString& deviceId,
                        std::shared_ptr<StopSignal> stop);

    // The late-photo event to post, or null when every attempt failed or the owner stopped.
    OnLineEvent* load(QString localPath);

private:
    OnLineRecord mRecord;
    QString mAddress;
    QString mDeviceId;
    std::shared_ptr<StopSignal> mStop;
};
