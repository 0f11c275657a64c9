#pragma once

#include "viewer/channels/audioplayer.h"
#include "platform/intake/audioframe.h"

#include <QByteArray>
#include <QMutex>
#include <QPointer>

#include <SDL2/SDL_audio.h>

#include <atomic>

class DspAudioChannel;

// Plays an audio channel through SDL's audio output (one mono output, 512 samples a period).
// Every frame the channel delivers is queued once, in order; SDL's audio thread takes from the
// queue what each period needs and plays silence where the queue runs short, so it never waits
// for the engine. The output opens on the first frame with sound and reopens when format or
// rate change.
class OVFRONT_EXPORT SDLAudioPlayer : public AudioPlayer
{
    Q_OBJECT

public:
    static constexpr int kSamplesPerPeriod = 512;
    // The queue keeps at most this much sound; older bytes give way to newer ones.
    static constexpr int kMaxQueuedMs = 4000;

    explicit SDLAudioPlayer(QObject* parent = nullptr);
    ~SDLAudioPlayer() override;

    bool setSource(DspChannel* channel) override;
    bool mute(bool muted) override;

    // The state of the output, read in the player's thread: SDL's sample format of the open
    // output (0 when closed), its rate, how often it was opened, how often the output lock is
    // held (taken less released) and whether the output is paused.
    int outputFormat();
    int outputRate();
    int opens();
    int lockDepth();
    bool isPaused();
    // Sample bytes queued and not yet played (any thread).
    int queuedBytes();

    // SDL's sample format for an AudioFrame format; 0 for none.
    static SDL_AudioFormat sampleFormat(int frameFormat);

public slots:
    void onFormatChanged();
    void onFrame(const AudioFrame& frame);

private:
    static void SDLCALL mixAudio(void* userdata, Uint8* stream, int len);
    void setAudioFormat(const AudioFrame& frame);
    void closeOutput();
    void releaseLock();

    bool mInitialised = false;
    QPointer<DspAudioChannel> mSource;
    int mFormat = AudioFrame::NoSound;
    int mRate = -1;
    bool mOpen = false;
    SDL_AudioSpec mObtained{};
    int mOpens = 0;
    bool mLocked = false;
    int mLockDepth = 0;
    bool mMuted = false;

    // Shared with SDL's audio thread.
    QMutex mQueueLock;
    QByteArray mQueue;
    int mQueueLimit = 0;
    std::atomic<bool> mPlaying{false};
};
