#pragma once

#include "viewer/channels/audioplayer.h"
#include "platform/intake/audioframe.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

class DspChannel;
class QTimer;

// Plays an audio channel through one OpenAL source with at most three queued buffers. Frames are
// gathered until they make half a second (a quarter while sound is already queued) and then
// handed to a buffer; buffers that have played are taken back and reused.
class OVFRONT_EXPORT OpenALAudioPlayer : public AudioPlayer
{
    Q_OBJECT

public:
    static constexpr int kMaxBuffers = 3;
    static constexpr int kTimerMs = 40;
    static constexpr int kFirstBufferMs = 500;
    static constexpr int kNextBufferMs = 250;
    // Sound gathered beyond this while no buffer is free gives way to newer sound.
    static constexpr int kMaxPendingMs = 10000;

    explicit OpenALAudioPlayer(QObject* parent = nullptr);
    ~OpenALAudioPlayer() override;

    bool setSource(DspChannel* channel) override;
    bool mute(bool muted) override;

    // The state of the player, read in its thread.
    bool isMuted();
    bool timerActive();
    int pendingBytes();
    QByteArray pendingData();
    int buffersMade();
    int buffersQueued();
    // Buffers handed to the source so far, first ones and reused ones together.
    int buffersHandedOver();
    bool hasDevice();

    // OpenAL's sample format for an AudioFrame format; 0 for none.
    static int alFormat(int frameFormat);

public slots:
    // The frame a channel has just delivered: gathered, then the queue is fed.
    void getBuffer(const AudioFrame& frame);
    // For a channel that only says that data came: its current frame is fetched.
    void getBuffer();
    void appendData();

private:
    void connectChannel();
    void createSource();
    void dropSource();
    bool grabFrame(const AudioFrame& frame);
    bool canPrepare() const;
    bool prepare(unsigned buffer);
    int queued() const;
    void clearPending();

    QPointer<DspChannel> mChannel;
    unsigned mSource = 0;
    bool mMuted = false;
    int mMade = 0;
    int mRate = -1;
    int mFormat = AudioFrame::NoSound;
    QByteArray mPending;
    QTimer* mTimer;
    QList<unsigned> mFree;
    QList<unsigned> mAllBuffers;
    int mHandedOver = 0;
    bool mDevice = false;
};
