#pragma once

#include "platform/intake/audioframe.h"
#include "platform/intake/channel.h"
#include "platform/intake/channelinfo.h"
#include "platform/intake/patrol.h"
#include "platform/intake/videochannel.h"
#include "platform/intake/vrcevent.h"

#include <QGeoPositionInfo>
#include <QImage>
#include <QMutex>
#include <QSharedPointer>
#include <QStringList>
#include <QThread>

#include <utility>

// An engine channel that sends what a test asks for, from whatever thread the test runs in (the
// display channel's slots then run queued in the engine thread, as with a real source). Pictures
// are held by the channel, so the weak pointer it sends stays good until the next picture.
template <class Base>
class ScriptedChannelOf : public Base
{
public:
    using Base::Base;

    void sendData(const QVariant& data) { emit this->sigData(data); }
    void sendMessage(const VRCMessage& message) { emit this->sigMessage(message); }
    void sendMessage(int kind, int level, const QString& caption, const QString& details = QString())
    {
        sendMessage(VRCMessage{kind, level, caption, details});
    }
    void sendInfo(const ChannelInfo& info) { sendData(QVariant::fromValue(info)); }
    void sendEvents(const VRCEventList& batch) { sendData(QVariant::fromValue(batch)); }
    void sendPanorama(const PatrolChannelPanorama& panorama) { sendData(QVariant::fromValue(panorama)); }
    void sendTrack(const PatrolChannelTrack& track) { sendData(QVariant::fromValue(track)); }
    void sendAudio(const AudioFrame& frame) { sendData(QVariant::fromValue(frame)); }
    void sendPosition(const QGeoPositionInfo& position) { sendData(QVariant::fromValue(position)); }
    // A decoded picture: the newest one is kept, the one before it released.
    void sendPicture(const QImage& image)
    {
        QSharedPointer<QImage> held = QSharedPointer<QImage>::create(image);
        {
            QMutexLocker locker(&mLock);
            mPicture = held;
        }
        sendData(QVariant::fromValue(held.toWeakRef()));
    }
    // The thread the channel was made in.
    QThread* madeIn() const { return mMadeIn; }

protected:
    mutable QMutex mLock;

private:
    QSharedPointer<QImage> mPicture;
    QThread* mMadeIn = QThread::currentThread();
};

using ScriptedChannel = ScriptedChannelOf<Channel>;

// A camera channel that also writes down the timeline's requests and camera commands and answers
// them when the test says so.
class ScriptedVideoChannel : public ScriptedChannelOf<VideoChannel>
{
public:
    using ScriptedChannelOf<VideoChannel>::ScriptedChannelOf;

    void requestPreview(const Range& range) override;
    void requestActivity(int cells, const Range& range) override;
    void control(const QVariant& command) override;

    void sendPreview(const VideoFrame& frame) { emit sigPreview(frame); }
    void sendActivity(const ActivityList& activity) { emit sigActivity(activity); }

    // "preview <from ms> <to ms>", "activity <cells> <from ms> <to ms>", "control <text>".
    QStringList requests() const;

private:
    void note(const QString& line);

    QStringList mRequests;
};
