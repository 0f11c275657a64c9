/*
 * Downloads one pass photo by repeated attempts, blocking the calling thread, and wraps a success
 * in an OnLineEvent marked as late. The shared StopSignal both ends the loop and cuts its pauses
 * short.
 */
#include "apps/parking/link/onlinepictureloader.h"

#include "apps/parking/link/getfile.h"
#include "apps/parking/link/linktiming.h"
#include "apps/parking/link/parkingevents.h"
#include "apps/parking/link/stopsignal.h"

#include <QElapsedTimer>

OnlinePictureLoader::OnlinePictureLoader(const OnLineRecord& record, const QString& address,
                                         const QString& deviceId, std::shared_ptr<StopSignal> stop)
    : mRecord(record), mAddress(address), mDeviceId(deviceId), mStop(std::move(stop))
{
}

OnLineEvent* OnlinePictureLoader::load(QString localPath)
{
    const LinkTiming timing = linkTiming();
    GetFile transfer(mAddress, localPath);
    transfer.setTimeout(timing.photoTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    // The time limit is tested before an attempt, not during one, so a transfer begun just inside
    // it may finish later.
    while (clock.elapsed() < timing.photoRetryTotalMs && !mStop->raised()) {
        if (transfer.get(mRecord.photoPath()))
            return new OnLineEvent(mRecord, localPath, mAddress, mDeviceId, true);
        if (mStop->waitFor(timing.photoRetryPauseMs))
            break;
    }
    return nullptr;
}
