/*
 * Feeds sound frames from a channel into an OpenAL source. An arriving frame is added to the
 * pending bytes; appendData, run after each frame and on every timer tick, takes played buffers
 * back, fills one buffer once enough sound is pending, queues it and restarts a source that has
 * run dry. The rate and format members describe the pending bytes and are reset with them.
 * Changing the channel drops the source together with its buffers, so no old sound carries over.
 */
#include "viewer/channels/openalaudioplayer.h"

#include "viewer/channels/computator.h"
#include "viewer/channels/dspaudiochannel.h"
#include "platform/intake/channel.h"

#include <QTimer>

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>

namespace {

// Any format but Signed16 counts as one byte, NoSound included, so the result is never zero and
// can be used as a divisor.
int bytesPerSample(int format)
{
    return format == AudioFrame::Signed16 ? 2 : 1;
}

} // namespace

OpenALAudioPlayer::OpenALAudioPlayer(QObject* parent) : AudioPlayer(parent), mTimer(new QTimer(this))
{
    registerIntakeMetaTypes();
    if (ALCdevice* device = alcOpenDevice(nullptr)) {
        if (ALCcontext* context = alcCreateContext(device, nullptr)) {
            alcMakeContextCurrent(context);
            mDevice = true;
        } else {
            alcCloseDevice(device);
        }
    }
    mTimer->setInterval(kTimerMs);
    connect(mTimer, &QTimer::timeout, this, &OpenALAudioPlayer::appendData);
}

OpenALAudioPlayer::~OpenALAudioPlayer()
{
    mTimer->stop();
    // Source and buffers go first, because deleting them needs the context that is destroyed
    // below.
    if (mChannel || mSource)
        dropSource();
    if (!mAllBuffers.isEmpty())
        alDeleteBuffers(ALsizei(mAllBuffers.size()), mAllBuffers.constData());
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (context && device) {
        alcSuspendContext(context);
        // A context has to stop being current before it can be destroyed, and the device can close
        // only after its context is gone.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }
}

int OpenALAudioPlayer::alFormat(int frameFormat)
{
    switch (frameFormat) {
    case AudioFrame::Signed16:
        return AL_FORMAT_MONO16;
    case AudioFrame::Unsigned8:
        return AL_FORMAT_MONO8;
    default:
        return 0;
    }
}

// A null channel detaches the old one and returns false. With a channel while muted, the source is
// made, but neither the signal is connected nor the timer started; mute(false) does that later.
bool OpenALAudioPlayer::setSource(DspChannel* channel)
{
    return Computator<bool>::call(this, "OpenALAudioPlayer::setSource", [this, channel] {
        mTimer->stop();
        if (mChannel || mSource) {
            if (mChannel)
                disconnect(mChannel, nullptr, this, nullptr);
            dropSource();
        }
        clearPending();
        mChannel = channel;
        if (!channel)
            return false;
        if (!mMuted) {
            connectChannel();
            mTimer->start();
        }
        createSource();
        return true;
    });
}

bool OpenALAudioPlayer::mute(bool muted)
{
    return Computator<bool>::call(this, "OpenALAudioPlayer::mute", [this, muted] {
        // Stored even without a channel, so that a later setSource follows it.
        mMuted = muted;
        if (!mChannel)
            return false;
        // Disconnecting first in both cases keeps a repeated mute(false) from connecting the
        // channel twice and taking each frame twice.
        disconnect(mChannel, nullptr, this, nullptr);
        if (muted) {
            // Pausing keeps the queued buffers, so unmuting goes on from where the sound stopped.
            alSourcePause(mSource);
            mTimer->stop();
        } else {
            connectChannel();
            mTimer->start();
            if (queued() != 0)
                alSourcePlay(mSource);
        }
        return true;
    });
}

void OpenALAudioPlayer::connectChannel()
{
    // An audio channel hands over each frame with its signal, so none is taken twice or missed;
    // any other channel is read when it says that data came.
    if (auto* audio = qobject_cast<DspAudioChannel*>(mChannel.data())) {
        connect(audio, &DspAudioChannel::frameArrived, this,
                qOverload<const AudioFrame&>(&OpenALAudioPlayer::getBuffer));
    } else {
        connect(mChannel, &DspChannel::sigData, this, qOverload<>(&OpenALAudioPlayer::getBuffer));
    }
}

void OpenALAudioPlayer::createSource()
{
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        source = 0;
    mSource = source;
    alSource3f(mSource, AL_POSITION, 0, 0, 0);
    alSource3f(mSource, AL_VELOCITY, 0, 0, 0);
    alSource3f(mSource, AL_DIRECTION, 0, 0, 0);
    alSourcef(mSource, AL_ROLLOFF_FACTOR, 0);
    alSourcei(mSource, AL_SOURCE_RELATIVE, AL_TRUE);
}

void OpenALAudioPlayer::dropSource()
{
    alSourceStop(mSource);
    // A stopped source has played all it had: its buffers come back before it goes.
    ALint processed = 0;
    alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(mSource, 1, &buffer);
    }
    alDeleteSources(1, &mSource);
    mSource = 0;
    // The buffers of this source are freed with it: the next source makes its own three.
    if (!mAllBuffers.isEmpty())
        alDeleteBuffers(ALsizei(mAllBuffers.size()), mAllBuffers.constData());
    // Reading the error clears it, so a failure here is not blamed on the next OpenAL call that is
    // checked.
    alGetError();
    mAllBuffers.clear();
    mFree.clear();
    mMade = 0;
}

void OpenALAudioPlayer::getBuffer(const AudioFrame& frame)
{
    // A frame that was on its way when the channel was changed belongs to the old one.
    if (sender() && sender() != mChannel)
        return;
    grabFrame(frame);
    appendData();
}

void OpenALAudioPlayer::getBuffer()
{
    if (!mChannel || (sender() && sender() != mChannel))
        return;
    grabFrame(mChannel->data().value<AudioFrame>());
    appendData();
}

bool OpenALAudioPlayer::grabFrame(const AudioFrame& frame)
{
    if (!mChannel)
        return false;
    if (!frame.hasSound()) {
        clearPending();
        return true;
    }
    // Pending bytes hold one format and rate only, so a change replaces them. After clearPending
    // this branch is always taken, since the format is NoSound.
    if (mFormat == AudioFrame::NoSound || mRate <= 0 || frame.format != mFormat || frame.rate != mRate) {
        mRate = frame.rate;
        mFormat = frame.format;
        mPending = frame.data;
    } else {
        mPending.append(frame.data);
    }
    // At 8000 Hz with two-byte samples the limit is 8000 * 10000 / 1000 * 2 = 160000 bytes; the
    // excess is cut from the front, where the oldest sound is.
    const qint64 limit = qint64(mRate) * kMaxPendingMs / 1000 * bytesPerSample(mFormat);
    if (mPending.size() > limit)
        mPending.remove(0, mPending.size() - limit);
    return true;
}

// At 8000 Hz and two bytes per sample, 8000 pending bytes are 500 ms and enough to start; with a
// buffer still queued, 4000 bytes or 250 ms are enough.
bool OpenALAudioPlayer::canPrepare() const
{
    if (mFormat == AudioFrame::NoSound || mRate <= 0)
        return false;
    const qint64 ms = qint64(mPending.size()) * 1000 / mRate / bytesPerSample(mFormat);
    return ms >= (queued() != 0 ? kNextBufferMs : kFirstBufferMs);
}

bool OpenALAudioPlayer::prepare(unsigned buffer)
{
    if (mFormat == AudioFrame::NoSound || mRate <= 0)
        return false;
    // Whole samples only.
    const qsizetype size = mPending.size() - mPending.size() % bytesPerSample(mFormat);
    alBufferData(buffer, alFormat(mFormat), mPending.constData(), ALsizei(size), mRate);
    // The buffer has its own copy by now. Clearing resets rate and format too, so the next frame
    // starts a new batch.
    clearPending();
    return alGetError() == AL_NO_ERROR;
}

int OpenALAudioPlayer::queued() const
{
    ALint count = 0;
    if (mSource)
        alGetSourcei(mSource, AL_BUFFERS_QUEUED, &count);
    return count;
}

void OpenALAudioPlayer::clearPending()
{
    mRate = -1;
    mFormat = AudioFrame::NoSound;
    mPending.clear();
}

void OpenALAudioPlayer::appendData()
{
    // Played buffers are taken back before canPrepare asks for the queue length, so that only
    // buffers still playing or waiting lower the threshold.
    if (mSource) {
        ALint processed = 0;
        alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            ALuint buffer = 0;
            alSourceUnqueueBuffers(mSource, 1, &buffer);
            if (alGetError() == AL_NO_ERROR)
                mFree.append(buffer);
        }
    }
    if (!mChannel || !canPrepare())
        return;

    ALuint buffer = 0;
    // Buffers are generated until kMaxBuffers is reached and reused after that. With none free,
    // buffer stays 0 and the pending sound waits for a later call.
    if (mMade < kMaxBuffers) {
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR)
            buffer = 0;
        ++mMade;
        if (buffer)
            mAllBuffers.append(buffer);
    } else if (!mFree.isEmpty()) {
        buffer = mFree.takeFirst();
    }
    if (buffer && prepare(buffer)) {
        alSourceQueueBuffers(mSource, 1, &buffer);
        if (alGetError() == AL_NO_ERROR)
            ++mHandedOver;
    }

    // A source that has played out its queue stops by itself and stays stopped when a buffer is
    // added, so it has to be started again.
    ALint state = 0;
    alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    if (!mMuted && state != AL_PLAYING)
        alSourcePlay(mSource);
}

bool OpenALAudioPlayer::isMuted()
{
    return Computator<bool>::call(this, "OpenALAudioPlayer::isMuted", [this] { return mMuted; });
}

bool OpenALAudioPlayer::timerActive()
{
    return Computator<bool>::call(this, "OpenALAudioPlayer::timerActive", [this] { return mTimer->isActive(); });
}

int OpenALAudioPlayer::pendingBytes()
{
    return Computator<int>::call(this, "OpenALAudioPlayer::pendingBytes", [this] { return int(mPending.size()); });
}

QByteArray OpenALAudioPlayer::pendingData()
{
    return Computator<QByteArray>::call(this, "OpenALAudioPlayer::pendingData", [this] { return mPending; });
}

int OpenALAudioPlayer::buffersMade()
{
    return Computator<int>::call(this, "OpenALAudioPlayer::buffersMade", [this] { return mMade; });
}

int OpenALAudioPlayer::buffersQueued()
{
    return Computator<int>::call(this, "OpenALAudioPlayer::buffersQueued", [this] { return queued(); });
}

// Unlike mMade, this count is not reset by dropSource, so it runs on across sources.
int OpenALAudioPlayer::buffersHandedOver()
{
    return Computator<int>::call(this, "OpenALAudioPlayer::buffersHandedOver", [this] { return mHandedOver; });
}

bool OpenALAudioPlayer::hasDevice()
{
    return Computator<bool>::call(this, "OpenALAudioPlayer::hasDevice", [this] { return mDevice; });
}
