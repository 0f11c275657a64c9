/*
 * Builds the events, each constructor passing its own type constant to QEvent so that a receiver
 * can tell the class from type() before casting. The constants start at 1001, above QEvent::User
 * (1000), where application events belong. Arguments are copied into members because delivery
 * happens after the posting call has returned.
 */
#include "apps/parking/link/parkingevents.h"

OnLineEvent::OnLineEvent(const OnLineRecord& record, const QString& localPhoto, const QString& address,
                         const QString& deviceId, bool latePhoto)
    : QEvent(parkingevents::OnLine), mRecord(record), mLocalPhoto(localPhoto), mAddress(address),
      mDeviceId(deviceId), mLatePhoto(latePhoto)
{
}

PipeEvent::PipeEvent(int state, const QString& message, int slot)
    : QEvent(parkingevents::Pipe), mState(state), mMessage(message), mSlot(slot)
{
}

SufferedEvent::SufferedEvent(const Access& record) : QEvent(parkingevents::Suffered), mRecord(record) {}

VideoEvent::VideoEvent(const QString& address, const QString& path, int slot)
    : QEvent(parkingevents::Video), mAddress(address), mPath(path), mSlot(slot)
{
}

ProgressEvent::ProgressEvent(int percent) : QEvent(parkingevents::Progress), mPercent(percent) {}
