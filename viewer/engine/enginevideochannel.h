#pragma once

#include "platform/intake/videochannel.h"
#include "viewer/engine/enginepreviews.h"
#include "viewer/engine/enginesource.h"

#include <QImage>
#include <QSharedPointer>

#include <cstdint>
#include <deque>
#include <functional>

// The engine channel of one camera: the picture shown now, held alive here while the display
// channel reads it through a weak pointer, and the decoded pictures waiting for the clock, in time
// order. The picture for position T is the last one whose recorded time is at or before T.
class cEngineVideoChannel : public VideoChannel
{
    Q_OBJECT

public:
    // Decoded pictures kept ahead of (or, playing backward, behind) the clock. The chain paces its
    // decoding to the clock and to this bound, so it is only reached when it does not (live play).
    static constexpr size_t kQueueLimit = kEnginePicturesAhead;

    explicit cEngineVideoChannel(uint32_t archiveChannel, QObject* parent = nullptr);
    ~cEngineVideoChannel() override;

    uint32_t ArchiveChannel() const { return mArchiveChannel; }

    // The timeline's requests wait here, coalesced, for the controller's next tick.
    void requestPreview(const Range& range) override;
    void requestActivity(int cells, const Range& range) override;
    enginepreviews::cPendingAsks& Asks() { return mAsks; }

    // Forgets the waiting pictures (a seek begins) and waits for the seek's target picture:
    // until it arrives nothing else is shown.
    void AwaitTarget();
    bool AwaitingTarget() const { return mAwaitingTarget; }

    // A decoded picture in time order. A target is shown at once, whatever the clock; pictures
    // that come while a target is awaited are dropped. True when it was a target that ended a wait.
    bool Add(uint64_t timeMs, const QImage& picture, bool target);

    // Shows the last waiting picture at or before the position and drops those it passed;
    // `forward` tells which side of the position the clock has left behind.
    void Present(int64_t positionMs, bool forward);

    bool HasPicture() const { return !mCurrent.isNull(); }
    uint64_t CurrentTime() const { return mCurrentTime; }
    size_t Waiting() const { return mQueue.size(); }

    // Where camera commands go (the controller passes them to the camera's chain).
    void SetControlHandler(std::function<void(const QVariant&)> handler) { mControl = std::move(handler); }
    void control(const QVariant& command) override;

private:
    struct TPicture
    {
        uint64_t timeMs = 0;
        QSharedPointer<QImage> image;
    };

    void Show(const TPicture& picture);

    uint32_t mArchiveChannel = 0;
    enginepreviews::cPendingAsks mAsks;
    bool mAwaitingTarget = false;
    std::deque<TPicture> mQueue;
    QSharedPointer<QImage> mCurrent;
    uint64_t mCurrentTime = 0;
    std::function<void(const QVariant&)> mControl;
};
