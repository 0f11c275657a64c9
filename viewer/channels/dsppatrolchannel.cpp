/*
 * Keeps the patrol track and passes panorama pieces to a maker that works in a second thread.
 * Pieces that arrive before the maker is ready wait in mEarly and are sent on, in order, once it
 * is connected. Finished images come back by signal and are stored beside the track.
 */
#include "viewer/channels/dsppatrolchannel.h"

#include "viewer/channels/channelkinds.h"
#include "viewer/channels/computator.h"
#include "viewer/channels/panoramamaker.h"
#include "platform/intake/channel.h"

namespace {

const ChannelKindRegistration registration(Channel::Patrol, [](Channel* c) { return new DspPatrolChannel(c); });

} // namespace

DspPatrolChannel::DspPatrolChannel(Channel* channel, QObject* parent)
    : DspChannel(channel, parent), mThread(new PanoramaMakerThread)
{
    qRegisterMetaType<PatrolInfo>("PatrolInfo");
    // Connected before the thread starts, so that the signal cannot be missed.
    connect(mThread, &PanoramaMakerThread::makerStarted, this, &DspPatrolChannel::onMakerThreadStarted);
    mThread->start(QThread::InheritPriority);
}

DspPatrolChannel::~DspPatrolChannel()
{
    // A QThread must not be destroyed while it runs, so the destructor asks its loop to end and
    // waits for that before the delete.
    mThread->quit();
    mThread->wait();
    delete mThread;
}

QVariant DspPatrolChannel::data()
{
    return Computator<QVariant>::call(this, "DspPatrolChannel::data", [this] { return QVariant::fromValue(mInfo); });
}

PanoramaMaker* DspPatrolChannel::maker()
{
    return Computator<PanoramaMaker*>::call(this, "DspPatrolChannel::maker", [this] { return mMaker; });
}

void DspPatrolChannel::onData(const QVariant& data)
{
    if (data.metaType() == QMetaType::fromType<PatrolChannelPanorama>()) {
        const PatrolChannelPanorama p = data.value<PatrolChannelPanorama>();
        if (mMaker)
            emit panoramaReceived(p);
        else
            mEarly.append(p);
    } else if (data.metaType() == QMetaType::fromType<PatrolChannelTrack>()) {
        mInfo.track = data.value<PatrolChannelTrack>();
    }
}

void DspPatrolChannel::onImageReady(QImage img, QRect rect)
{
    mInfo.panorama = img;
    mInfo.rectInDegrees = rect;
}

void DspPatrolChannel::onMakerThreadStarted()
{
    auto* thread = qobject_cast<PanoramaMakerThread*>(sender());
    // A second signal, or one from another sender, is ignored; connecting twice would deliver each
    // piece twice.
    if (!thread || thread != mThread || !thread->maker() || mMaker)
        return;
    mMaker = thread->maker();
    // Connected before lastTimeChanged, so the new image is already stored when listeners are told
    // of it.
    connect(mMaker, &PanoramaMaker::imageReady, this, &DspPatrolChannel::onImageReady);
    connect(mMaker, &PanoramaMaker::imageReady, this, &DspChannel::lastTimeChanged);
    connect(this, &DspPatrolChannel::panoramaReceived, mMaker, &PanoramaMaker::addData);
    // The maker is connected by now, so the waiting pieces reach it, ahead of any that onData
    // emits later.
    for (const PatrolChannelPanorama& p : std::exchange(mEarly, {}))
        emit panoramaReceived(p);
}
