#pragma once

// The state of one source's chain, shared by the files that build it, serve its taps and pace it.
// Everything of TImpl but its engine-thread entry points runs in the chain's own thread (the
// thread of `thread`), which serves the source, its reader and parser, the streams and the
// engine's taps; the decoders run their own threads and hand their pictures back to a tap served
// there, so the chain's state needs no lock.
#include "viewer/engine/enginesource.h"

#include "viewer/engine/enginebricks.h"

#include "bricks/messages/catalogue/blocks.h"
#include "bricks/messages/container/format.h"
#include "platform/diduda/workerthread.h"

#include <QImage>
#include <QMetaObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class CSourceBrick;

namespace enginechain {

inline constexpr uint64_t kChunkMs = vrc3::kChunkMs;
// Coded frames go to the decoder this far ahead of the clock at normal speed (scaled by the rate).
inline constexpr uint64_t kLookAheadMs = 250;
// Frames given to a decoder and not yet back as pictures, at most.
inline constexpr size_t kMaxInDecoder = 12;
// Coded frames held per channel, at most: a damaged or hostile archive cannot make the chain hoard.
inline constexpr size_t kMaxHeldFrames = 4096;
// How many chunks a seek goes back for a key frame, and how many chunk rounds it takes at most.
inline constexpr int kMaxBackSteps = 4;
inline constexpr int kMaxSeekRounds = 12;
// Live play: coded frames waiting for a busy decoder, at most; beyond it the chain skips to the
// newest key frame, so a decoder that cannot keep up shows late pictures no longer than this.
inline constexpr size_t kLiveBacklogFrames = 8;
// How long a new channel waits, at most, for what the chain has under way to settle first.
inline constexpr uint64_t kSettleMs = 2000;
// Pictures of one key-frame group delivered while playing backward, at most (evenly spaced).
inline constexpr size_t kBackwardPicturesPerGroup = 12;

// Marks the engine sends through a decoder, among its pictures, as decoder tags (the decoder
// passes them on in order): the seek generation the pictures after it belong to, and the end of
// the frames that lead to a target picture.
inline constexpr uint32_t kMarkGeneration = FOURCC("EGen");
inline constexpr uint32_t kMarkTarget = FOURCC("ETgt");
// Everything given to the decoder before it has been decoded (or could not be).
inline constexpr uint32_t kMarkDrained = FOURCC("EDrn");

// The timeline's requests of a channel that wait until its stream can take them.
struct TAsks
{
    bool preview = false;
    uint64_t previewFrom = 0;
    uint64_t previewTo = 0;
    bool activity = false;
    uint64_t activityFrom = 0;
    uint64_t activityTo = 0;
    int32_t cells = 0;
};

struct TFrame
{
    cMemBlock block;
    uint64_t time = 0;
    bool key = false;
};

enum class eGoal
{
    None,
    AtOrBefore, // the last picture at or before the goal time
    After,      // the first picture after it
};

enum class ePhase
{
    Idle,      // no seek yet
    WaitRange, // a seek waits for the archive's time range
    WaitReady, // the play went out; the streams have not all answered
    Seeking,   // chunk rounds until every video channel's target is known
    Following, // the clock leads
};

struct TChannel
{
    uint32_t channel = 0;
    bool video = false;
    bool sound = false;
    CBrick* stream = nullptr;
    cEngineTap* tap = nullptr;
    CBrick* decoder = nullptr;
    cEngineTap* out = nullptr;
    uint32_t codec = 0;
    bool active = false; // takes part in the current play
    bool finished = false;
    uint64_t plays = 0;   // plays sent to the stream
    uint64_t readies = 0; // its answers
    uint64_t tagStart = 0;
    uint64_t tagFinish = 0;

    // Video: coded frames not yet given to the decoder, in time order, and the times of those
    // given and not yet back.
    std::deque<TFrame> held;
    std::deque<uint64_t> inDecoder;
    bool primed = false; // the decoder has had a key frame of this play
    bool haveFed = false;
    uint64_t lastFed = 0; // the time of the last frame given to the decoder

    eGoal goal = eGoal::None;
    uint64_t goalTime = 0;
    bool targetPending = false;
    uint64_t targetTime = 0;
    QImage fallback; // the newest picture before the target, should the target not decode
    uint64_t fallbackTime = 0;
    bool haveTarget = false;
    uint64_t lastTarget = 0;
    uint32_t outGeneration = 0;

    // Backward: pictures before this time have not been decoded yet; those to deliver.
    bool haveBackCursor = false;
    uint64_t backCursor = 0;
    std::set<uint64_t> deliver;
    // The times of the pictures delivered in this play that the clock has not reached yet, as
    // they were delivered (what the display keeps waiting).
    std::deque<uint64_t> waiting;
    // Those of the group decoding now: a group decodes forward, so they go out together, the
    // latest first, once the group is done (never one from later after one from earlier).
    std::vector<std::pair<uint64_t, QImage>> backPictures;

    // Forgets the previous play's frames and pictures: the channel takes part in a new one.
    void Restart()
    {
        active = true;
        finished = false;
        held.clear();
        inDecoder.clear();
        primed = false;
        haveFed = false;
        targetPending = false;
        fallback = QImage();
        deliver.clear();
        waiting.clear();
        backPictures.clear();
        haveBackCursor = false;
    }
};

} // namespace enginechain

struct cEngineSource::TImpl
{
    using TChannel = enginechain::TChannel;
    using TFrame = enginechain::TFrame;
    using ePhase = enginechain::ePhase;

    TEngineSourceKey key;
    cEngineSourceSink* sink;
    cWorkerThread thread;
    cWorkerThreadReceiver* queue = nullptr;

    // Made in the chain's thread, destroyed there in this order.
    std::vector<CBrick*> made;
    CSourceBrick* source = nullptr;
    std::map<uint32_t, TChannel> channels;
    std::map<uint32_t, enginechain::TAsks> asks; // the requests waiting for the streams
    // The reader lists the recording's events once, at its first play, to the streams there are
    // then; a channel that joins later is given this copy of the list (empty until then).
    cMemBlock readerEvents;

    mutable std::mutex mutex; // what the engine thread reads
    QVariant acceleration;    // guarded by mutex; for the video decoders
    std::vector<uint32_t> channelList;
    bool rangeKnown = false;
    uint64_t rangeStart = 0;
    uint64_t rangeEnd = 0;

    std::atomic<uint64_t> followClock{0};
    std::atomic<double> followRate{0};
    std::atomic<bool> followPosted{false};

    // ---- the chain's thread only
    ePhase phase = ePhase::Idle;
    bool closed = false; // the chain is gone: queued work finds nothing to do
    uint32_t generation = 0;
    bool forward = true;
    uint64_t seekTime = 0;
    bool haveFollow = false;
    uint64_t clock = 0;
    double rate = 0;

    bool roundOut = false; // a chunk request is out and not every stream has finished it
    bool haveChunk = false;
    uint64_t lastChunkStart = 0;
    uint64_t earliestChunkStart = 0;
    uint64_t coveredUntil = 0;
    int seekRounds = 0;
    int backSteps = 0;
    uint64_t playFrom = 0;
    bool replaySeeking = true;
    bool readingForward = true;
    bool pendingSeek = false;
    uint64_t pendingTime = 0;
    bool pendingForward = true;
    bool live = false; // the chain plays a recorder's live cameras (sourcelive.cpp)

    // The fragment saver (sourcesave.cpp); while it saves, the chain asks for no chunks itself.
    CBrick* saver = nullptr;
    cEngineTap* saverTap = nullptr;
    bool saving = false;
    cEngineSource::SaveReport saveReport;

    TImpl(const TEngineSourceKey& k, cEngineSourceSink* s) : key(k), sink(s) {}

    template <class F> void post(F&& f)
    {
        QMetaObject::invokeMethod(queue, std::forward<F>(f), Qt::QueuedConnection);
    }
    template <class F> void runHere(F&& f)
    {
        QMetaObject::invokeMethod(queue, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    bool Build(QString& error);
    bool MakeChannel(uint32_t channel, QString& error);
    void DropChannel(uint32_t channel);
    void DestroyAll();
    void MakeDecoder(TChannel& c, uint32_t format);

    void OnTap(uint32_t channel, const cMemBlock& block);
    void OnParserOutput(const cMemBlock& block);
    void OnOut(uint32_t channel, const cMemBlock& block);
    void OnNotify(TChannel& c, const cMemBlock& block);
    void HoldFrame(TChannel& c, const cMemBlock& block);
    void Deliver(TChannel& c, const cMemBlock& picture, bool target);
    void DeliverImage(TChannel& c, uint64_t time, const QImage& image, bool target);
    void HoldBackward(TChannel& c, uint64_t time, const QImage& image);
    void FlushBackward(TChannel& c);

    void StartSeek(uint64_t timeMs, bool fwd, bool step);
    void Mark(TChannel& c, uint32_t kind, uint64_t time);
    void Request(uint64_t timeMs, uint32_t mode);
    void Replay(uint64_t timeMs, bool readForward, bool seeking, bool keepHeld);
    void OnAllReady();
    void RoundDone();
    void EvaluateSeek();
    bool NeedsEarlier(const TChannel& c) const;
    bool Covered(const TChannel& c) const;
    void FinishSeek();
    void Release(TChannel& c, size_t count);
    void Feed(TChannel& c, TFrame&& f);
    void ChooseBackward(TChannel& c, const std::deque<TFrame>& group, size_t count);
    void Pump();
    bool StepOn();
    void PumpForward();
    void PumpBackward();
    // How many pictures the channel was given that the clock has not reached yet.
    size_t Waiting(TChannel& c);
    bool AtEnd() const;

    bool MakeSaver(const TSaveRequest& request, QString& error);
    void DropSaver();
    void OnSaverReport(const cMemBlock& block);
    void PassPreview(TChannel& c, const cMemBlock& block);
    void SendAsks();
    // Live play: chunks are asked for one after the other as the recorder sends them, and coded
    // frames go to the decoders as they come.
    void StartLive();
    void LiveFrame(TChannel& c, const cMemBlock& block);
    void PumpLive();
    void LiveRoundDone();
    void SendPtz(uint32_t channel, const SPTZCommand& command);
};
