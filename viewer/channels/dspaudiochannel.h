#pragma once

#include "viewer/channels/dspchannel.h"
#include "platform/intake/audioframe.h"

// The sound of a source: keeps the newest AudioFrame the engine delivered and tells when the
// format of the sound changes. Players that must hear every block once take it from
// frameArrived, which carries the block itself; data() only shows the newest one.
class OVFRONT_EXPORT DspAudioChannel : public DspChannel
{
    Q_OBJECT

public:
    explicit DspAudioChannel(Channel* channel, QObject* parent = nullptr);
    ~DspAudioChannel() override;

    // The newest AudioFrame (no sound before the first). Reading does not consume it.
    QVariant data() override;

signals:
    // Before the frame whose format or rate differs from the one before it is stored.
    void formatChanged();
    // Every frame as it arrives, in order (emitted in the engine thread).
    void frameArrived(const AudioFrame& frame);

public slots:
    // A value that is not an AudioFrame counts as a frame without sound.
    void onData(const QVariant& data) override;

private:
    AudioFrame mFrame;
};
