#include "viewer/channels/sdlaudioplayer.h"

#include "viewer/channels/computator.h"
#include "viewer/channels/dspaudiochannel.h"
#include "platform/intake/channel.h"

#include <QDebug>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

SDLAudioPlayer::SDLAudioPlayer(QObject* parent) : AudioPlayer(parent)
{
    registerIntakeMetaTypes();
    mInitialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!mInitialised)
        qDebug() << "SDLAudioPlayer:" << SDL_GetError();
}

SDLAudioPlayer::~SDLAudioPlayer()
{
    closeOutput();
    if (mInitialised)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SDL_AudioFormat SDLAudioPlayer::sampleFormat(int frameFormat)
{
    // 8-bit sound is unsigned wherever it is played, as in every other 8-bit sound format.
    switch (frameFormat) {
    case AudioFrame::Signed16:
        return AUDIO_S16LSB;
    case AudioFrame::Unsigned8:
        return AUDIO_U8;
    default:
        return 0;
    }
}

bool SDLAudioPlayer::setSource(DspChannel* channel)
{
    return Computator<bool>::call(this, "SDLAudioPlayer::setSource", [this, channel] {
        if (mSource)
            disconnect(mSource, nullptr, this, nullptr);
        mSource = qobject_cast<DspAudioChannel*>(channel);
        mPlaying.store(bool(mSource));
        if (mSource) {
            setAudioFormat(mSource->data().value<AudioFrame>());
            connect(mSource, &DspAudioChannel::formatChanged, this, &SDLAudioPlayer::onFormatChanged);
            connect(mSource, &DspAudioChannel::frameArrived, this, &SDLAudioPlayer::onFrame);
            SDL_PauseAudio(mMuted ? 1 : 0);
        } else if (!mLocked && mOpen) {
            SDL_PauseAudio(1);
            SDL_LockAudio();
            ++mLockDepth;
            mLocked = true;
        }
        return true;
    });
}

bool SDLAudioPlayer::mute(bool muted)
{
    return Computator<bool>::call(this, "SDLAudioPlayer::mute", [this, muted] {
        mMuted = muted;
        if (mSource)
            SDL_PauseAudio(muted ? 1 : 0);
        return true;
    });
}

void SDLAudioPlayer::onFormatChanged()
{
    if (mSource)
        setAudioFormat(mSource->data().value<AudioFrame>());
}

void SDLAudioPlayer::onFrame(const AudioFrame& frame)
{
    if (!mSource || sender() != mSource || !frame.hasSound())
        return;
    // A new format reopens the output; the first sound of a source set while silent frees it.
    if (frame.format != mFormat || frame.rate != mRate || mLocked)
        setAudioFormat(frame);
    if (!mOpen)
        return;
    QMutexLocker locker(&mQueueLock);
    mQueue.append(frame.data);
    if (mQueue.size() > mQueueLimit) {
        // Keep whole samples: the limit is a whole number of them.
        mQueue.remove(0, mQueue.size() - mQueueLimit);
    }
}

void SDLAudioPlayer::setAudioFormat(const AudioFrame& frame)
{
    if (frame.format == AudioFrame::NoSound)
        return;
    if (!frame.hasSound() || (frame.format == mFormat && frame.rate == mRate)) {
        if (frame.hasSound())
            releaseLock();
        return;
    }
    mFormat = frame.format;
    mRate = frame.rate;
    closeOutput();
    if (!mInitialised)
        return;

    SDL_AudioSpec wanted{};
    wanted.freq = frame.rate;
    wanted.format = sampleFormat(frame.format);
    wanted.channels = 1;
    wanted.samples = kSamplesPerPeriod;
    wanted.callback = &SDLAudioPlayer::mixAudio;
    wanted.userdata = this;
    // Without an obtained spec SDL opens exactly what is asked and converts behind it if it must;
    // it fills in the period's size and the silence value.
    if (SDL_OpenAudio(&wanted, nullptr) != 0) {
        qDebug() << "SDLAudioPlayer::setAudioFormat" << SDL_GetError();
        return;
    }
    mObtained = wanted;
    mOpen = true;
    ++mOpens;
    {
        QMutexLocker locker(&mQueueLock);
        // Bytes of the former format mean nothing in the new one.
        mQueue.clear();
        const int bytesPerSample = frame.format == AudioFrame::Signed16 ? 2 : 1;
        mQueueLimit = int(std::min<qint64>(qint64(frame.rate) * kMaxQueuedMs / 1000, 1 << 24)) * bytesPerSample;
    }
    // A muted player stays silent whatever the sound's format.
    SDL_PauseAudio(mMuted ? 1 : 0);
}

void SDLAudioPlayer::closeOutput()
{
    if (!mOpen)
        return;
    // SDL's audio thread may wait on the lock: it must be free before the thread is stopped.
    releaseLock();
    SDL_CloseAudio();
    mOpen = false;
    mObtained = SDL_AudioSpec{};
}

void SDLAudioPlayer::releaseLock()
{
    if (!mLocked)
        return;
    mLocked = false;
    SDL_UnlockAudio();
    --mLockDepth;
}

void SDLCALL SDLAudioPlayer::mixAudio(void* userdata, Uint8* stream, int len)
{
    auto* self = static_cast<SDLAudioPlayer*>(userdata);
    // SDL leaves the stream undefined: what the queue does not cover stays silent.
    std::memset(stream, self->mObtained.silence, size_t(std::max(len, 0)));
    if (!self->mPlaying.load() || len <= 0)
        return;
    QMutexLocker locker(&self->mQueueLock);
    const int n = std::min(len, int(self->mQueue.size()));
    if (n <= 0)
        return;
    SDL_MixAudioFormat(stream, reinterpret_cast<const Uint8*>(self->mQueue.constData()), self->mObtained.format,
                       Uint32(n), SDL_MIX_MAXVOLUME);
    self->mQueue.remove(0, n);
}

int SDLAudioPlayer::outputFormat()
{
    return Computator<int>::call(this, "SDLAudioPlayer::outputFormat", [this] { return mOpen ? int(mObtained.format) : 0; });
}

int SDLAudioPlayer::outputRate()
{
    return Computator<int>::call(this, "SDLAudioPlayer::outputRate", [this] { return mOpen ? mObtained.freq : -1; });
}

int SDLAudioPlayer::opens()
{
    return Computator<int>::call(this, "SDLAudioPlayer::opens", [this] { return mOpens; });
}

int SDLAudioPlayer::lockDepth()
{
    return Computator<int>::call(this, "SDLAudioPlayer::lockDepth", [this] { return mLockDepth; });
}

bool SDLAudioPlayer::isPaused()
{
    return Computator<bool>::call(this, "SDLAudioPlayer::isPaused",
                                  [] { return SDL_GetAudioStatus() == SDL_AUDIO_PAUSED; });
}

int SDLAudioPlayer::queuedBytes()
{
    QMutexLocker locker(&mQueueLock);
    return int(mQueue.size());
}
