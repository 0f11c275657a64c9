/*
 * Runs the audio player in a thread of its own and mutes it at speeds without sound. run()
 * publishes the player under mLock and wakes the callers blocked in player().
 */
#include "viewer/channels/audioplayerthread.h"

#include "viewer/channels/dspcollector.h"
#include "viewer/channels/openalaudioplayer.h"
#include "viewer/channels/sdlaudioplayer.h"
#include "viewer/channels/speedcodes.h"
#include "settings/ovsettings.h"

namespace {

constexpr int kPlayerWaitRoundMs = 10;

} // namespace

AudioPlayerThread::AudioPlayerThread(QObject* parent) : QThread(parent)
{
    connect(DspCollector::instance(), &DspCollector::speedChanged, this, &AudioPlayerThread::onSpeedChanged);
}

AudioPlayerThread::~AudioPlayerThread()
{
    quit();
    wait();
    QMutexLocker locker(&mLock);
    delete mPlayer;
    mPlayer = nullptr;
}

void AudioPlayerThread::start()
{
    QThread::start(QThread::HighPriority);
}

AudioPlayer* AudioPlayerThread::player()
{
    QMutexLocker locker(&mLock);
    // Nothing signals mMade when the thread ends, so short rounds are needed to notice it and
    // return null. Before start() this keeps waiting.
    while (!mPlayer && !(mRan && isFinished()))
        mMade.wait(&mLock, QDeadlineTimer(kPlayerWaitRoundMs));
    return mPlayer;
}

bool AudioPlayerThread::audible(int speed)
{
    return speed == SpeedCode::Normal || speed == SpeedCode::Online || speed == SpeedCode::None;
}

void AudioPlayerThread::onSpeedChanged(int speed)
{
    AudioPlayer* p = nullptr;
    {
        QMutexLocker locker(&mLock);
        p = mPlayer;
    }
    if (p)
        p->mute(!audible(speed));
}

void AudioPlayerThread::run()
{
    // Made here rather than in the constructor, so that the player belongs to the thread whose
    // event loop runs below.
    AudioPlayer* made = makePlayer();
    {
        QMutexLocker locker(&mLock);
        mPlayer = made;
        mRan = true;
        mMade.wakeAll();
    }
    exec();
    QMutexLocker locker(&mLock);
    delete mPlayer;
    mPlayer = nullptr;
}

AudioPlayer* AudioPlayerThread::makePlayer()
{
    // Case is ignored, and any other value, even an empty one, selects SDL.
    if (OVSettings::audioAutput().compare(QLatin1String("OpenAL"), Qt::CaseInsensitive) == 0)
        return new OpenALAudioPlayer;
    return new SDLAudioPlayer;
}
