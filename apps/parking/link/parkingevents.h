#pragma once

#include "apps/parking/records/access.h"
#include "apps/parking/records/onlinerecord.h"

#include <QEvent>
#include <QString>

// The events by which the parking client's threads report to the GUI thread. They are posted
// (QCoreApplication::postEvent takes them) and carry copies only.
namespace parkingevents {
inline constexpr QEvent::Type OnLine = QEvent::Type(1001);
inline constexpr QEvent::Type Pipe = QEvent::Type(1002);
inline constexpr QEvent::Type Suffered = QEvent::Type(1003);
inline constexpr QEvent::Type Video = QEvent::Type(1004);
inline constexpr QEvent::Type Progress = QEvent::Type(1005);
} // namespace parkingevents

// A pass (late photo false) or the late arrival of its photo (true).
class OnLineEvent : public QEvent
{
public:
    OnLineEvent(const OnLineRecord& record, const QString& localPhoto, const QString& address,
                const QString& deviceId, bool latePhoto);
    const OnLineRecord& record() const { return mRecord; }
    const QString& localPhoto() const { return mLocalPhoto; }
    const QString& address() const { return mAddress; }
    const QString& deviceId() const { return mDeviceId; }
    bool latePhoto() const { return mLatePhoto; }

private:
    OnLineRecord mRecord;
    QString mLocalPhoto;
    QString mAddress;
    QString mDeviceId;
    bool mLatePhoto;
};

// The state of a link: a QAbstractSocket::SocketState value, a message and the device slot
// (-1 from the disconnect notification, which knows no slot).
class PipeEvent : public QEvent
{
public:
    PipeEvent(int state, const QString& message, int slot);
    int state() const { return mState; }
    const QString& message() const { return mMessage; }
    int slot() const { return mSlot; }

private:
    int mState;
    QString mMessage;
    int mSlot;
};

// A number handed to the access list.
class SufferedEvent : public QEvent
{
public:
    explicit SufferedEvent(const Access& record);
    const Access& record() const { return mRecord; }

private:
    Access mRecord;
};

// A new snapshot of a device, or (empty path) none for 5 s or more.
class VideoEvent : public QEvent
{
public:
    VideoEvent(const QString& address, const QString& path, int slot);
    const QString& address() const { return mAddress; }
    const QString& path() const { return mPath; }
    int slot() const { return mSlot; }

private:
    QString mAddress;
    QString mPath;
    int mSlot;
};

// Percent done of a table worker, 0..100.
class ProgressEvent : public QEvent
{
public:
    explicit ProgressEvent(int percent);
    int percent() const { return mPercent; }

private:
    int mPercent;
};
