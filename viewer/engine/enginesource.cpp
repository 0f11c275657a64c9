// One source's brick chain and its pacing. Everything below TImpl's public entry points runs in
// the chain's own thread (the thread of `thread`), which serves the source, its reader and
// parser, the streams and the engine's taps; the decoders run their own threads and hand their
// pictures back to a tap served here, so the chain's state needs no lock.
#include "viewer/engine/enginesource.h"

#include "viewer/engine/enginebricks.h"
#include "viewer/engine/enginepicture.h"
#include "viewer/engine/sourcekey.h"

#include "bricks/messages/catalogue/blocks.h"
#include "bricks/messages/container/format.h"
#include "bricks/sources/base/sourcebrick.h"
#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace {

constexpr uint64_t kChunkMs = vrc3::kChunkMs;
// Coded frames go to the decoder this far ahead of the clock at normal speed (scaled by the rate).
constexpr uint64_t kLookAheadMs = 250;
// Frames given to a decoder and not yet back as pictures, at most.
constexpr size_t kMaxInDecoder = 12;
// Coded frames held per channel, at most: a damaged or hostile archive cannot make the chain hoard.
constexpr size_t kMaxHeldFrames = 4096;
// How many chunks a seek goes back for a key frame, and how many chunk rounds it takes at most.
constexpr int kMaxBackSteps = 4;
constexpr int kMaxSeekRounds = 12;
// Pictures of one key-frame group delivered while playing backward, at most (evenly spaced).
constexpr size_t kBackwardPicturesPerGroup = 12;

// Marks the engine sends through a decoder, among its pictures, as decoder tags (the decoder
// passes them on in order): the seek generation the pictures after it belong to, and the end of
// the frames that lead to a target picture.
constexpr uint32_t kMarkGeneration = FOURCC("EGen");
constexpr uint32_t kMarkTarget = FOURCC("ETgt");
// Everything given to the decoder before it has been decoded (or could not be).
constexpr uint32_t kMarkDrained = FOURCC("EDrn");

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
};

} // namespace

struct cEngineSource::TImpl
{
    TEngineSourceKey key;
    cEngineSourceSink* sink;
    cWorkerThread thread;
    cWorkerThreadReceiver* queue = nullptr;

    // Made in the chain's thread, destroyed there in this order.
    std::vector<CBrick*> made;
    CSourceBrick* source = nullptr;
    std::map<uint32_t, TChannel> channels;

    mutable std::mutex mutex; // what the engine thread reads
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

    bool roundOut = false;
    uint32_t roundMode = 0;
    uint64_t roundTime = 0;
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
    void OnOut(uint32_t channel, const cMemBlock& block);
    void OnNotify(TChannel& c, const cMemBlock& block);
    void HoldFrame(TChannel& c, const cMemBlock& block);
    void Deliver(TChannel& c, const cMemBlock& picture, bool target);
    void DeliverImage(TChannel& c, uint64_t time, const QImage& image, bool target);

    void StartSeek(uint64_t timeMs, bool fwd, bool step);
    void SetGoals(uint64_t timeMs, bool step, bool stepForward);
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
    bool AtEnd() const;
};

// ---- building

bool cEngineSource::TImpl::Build(QString& error)
{
    TBrickConfig config;
    if (!sourceconfig::FromKey(key, config, error))
        return false;
    config.queue = queue;
    CBrick* brick = CBrickLoader::CreateBrick(kSourceBrickClass, config);
    if (!brick) {
        error = QStringLiteral("no source plug-in takes \"%1\" (%2) in %3")
                    .arg(key.url, key.source, CBrickLoader::PluginFolder());
        return false;
    }
    // The loader was asked with a source's class and words, so what it made is a source.
    source = static_cast<CSourceBrick*>(brick);
    made.push_back(source);

    // What the source sends up for the user ("UIRq") goes to the sink, which runs it in the GUI
    // thread; the item deletes itself.
    auto* owner = new cEngineOwner([this](const cMemBlock& block) {
        if (block.GetType() != mk::kModalUIRequest)
            return;
        if (const auto* ui = payloadOf<TModalUIRequest>(block); ui && ui->item)
            sink->OnUIRequest(ui->item);
    });
    made.push_back(owner);
    TBrickConfig oc;
    oc.queue = queue;
    owner->Create(oc);
    owner->ConnectOwned(source);
    return true;
}

bool cEngineSource::TImpl::MakeChannel(uint32_t channel, QString& error)
{
    if (channel > 255) {
        error = QStringLiteral("no archive channel %1").arg(channel);
        return false;
    }
    if (channels.count(channel))
        return true;
    CBrick* stream = source->CreateStream(channel);
    if (!stream) {
        error = QStringLiteral("no stream plug-in for channel %1 in %2")
                    .arg(channel)
                    .arg(CBrickLoader::PluginFolder());
        return false;
    }
    if (!source->Holds(stream))
        made.push_back(stream);
    TChannel& c = channels[channel];
    c.channel = channel;
    c.video = channel <= 15;
    c.sound = channel == 16 || channel == 17;
    c.stream = stream;
    TBrickConfig tc;
    tc.queue = queue;
    c.tap =
        new cEngineTap(int(channel), channel, [this](int, uint32_t ch, const cMemBlock& b) { OnTap(ch, b); });
    made.push_back(c.tap);
    c.tap->Create(tc);
    c.tap->ConnectAfter(stream);
    {
        std::lock_guard lock(mutex);
        channelList.push_back(channel);
    }
    // The time range comes back as "TimR" through the new stream.
    TGetTimeRange get;
    stream->enqueueControl(cGetTimeRangeCmd(&get));
    // A channel added to a chain that plays takes part from where the play stands.
    if (phase == ePhase::WaitReady || phase == ePhase::Seeking || phase == ePhase::Following)
        StartSeek(haveFollow && phase == ePhase::Following ? clock : seekTime, forward, false);
    return true;
}

void cEngineSource::TImpl::MakeDecoder(TChannel& c, uint32_t format)
{
    if ((!c.video && !c.sound) || format == 0 || (c.decoder && c.codec == format))
        return;
    if (c.decoder) {
        // A new codec: the old decoder goes with its output.
        for (CBrick* b : {static_cast<CBrick*>(c.out), c.decoder}) {
            made.erase(std::remove(made.begin(), made.end(), b), made.end());
            destroyBrick(b);
        }
        c.decoder = nullptr;
        c.out = nullptr;
    }
    TBrickConfig config;
    config.queue = queue;
    config.inFormat = format;
    config.inKind = c.video ? mk::kCodedVideo : mk::kCodedSound;
    config.outFormat = c.video ? mk::kFormatFrame : mk::kFormatSound;
    config.outKind = c.video ? mk::kRawVideo : mk::kRawSound;
    CBrick* decoder = CBrickLoader::CreateBrick(0, config);
    c.codec = format;
    if (!decoder) {
        const QString text = QStringLiteral("no decoder for channel %1").arg(c.channel);
        sink->OnNotification(c.channel, messageNotify(FOURCC("Engn"), kStreamLevel, mk::kMsgError, 0,
                                                      QStringLiteral("No decoder"), text));
        return;
    }
    made.push_back(decoder);
    decoder->ConnectAfter(c.tap);
    TBrickConfig tc;
    tc.queue = queue;
    c.out = new cEngineTap(int(c.channel), c.channel,
                           [this](int, uint32_t ch, const cMemBlock& b) { OnOut(ch, b); });
    made.push_back(c.out);
    c.out->Create(tc);
    c.out->ConnectAfter(decoder);
    c.decoder = decoder;
    // A fresh decoder holds nothing of an earlier play.
    c.outGeneration = generation;
    c.inDecoder.clear();
    c.primed = false;
}

void cEngineSource::TImpl::DropChannel(uint32_t channel)
{
    auto it = channels.find(channel);
    if (it == channels.end())
        return;
    TChannel& c = it->second;
    for (CBrick* b : {static_cast<CBrick*>(c.out), c.decoder, static_cast<CBrick*>(c.tap)}) {
        if (!b)
            continue;
        made.erase(std::remove(made.begin(), made.end(), b), made.end());
        destroyBrick(b);
    }
    // The source lists its streams whether or not it holds them.
    source->RemoveStream(c.stream);
    made.erase(std::remove(made.begin(), made.end(), c.stream), made.end());
    destroyBrick(c.stream);
    channels.erase(it);
    std::lock_guard lock(mutex);
    channelList.erase(std::remove(channelList.begin(), channelList.end(), channel), channelList.end());
}

void cEngineSource::TImpl::DestroyAll()
{
    for (auto& [ch, c] : channels) {
        c.held.clear();
        c.fallback = QImage();
    }
    // Taps first, so nothing reaches the sink while the rest goes.
    for (auto& [ch, c] : channels) {
        for (cEngineTap* t : {c.out, c.tap}) {
            if (!t)
                continue;
            made.erase(std::remove(made.begin(), made.end(), t), made.end());
            destroyBrick(t);
        }
    }
    channels.clear();
    for (CBrick* b : made)
        destroyBrick(b);
    made.clear();
    source = nullptr;
    queue->Flush(10000);
}

// ---- what reaches the taps

void cEngineSource::TImpl::OnTap(uint32_t channel, const cMemBlock& block)
{
    auto it = channels.find(channel);
    if (it == channels.end())
        return;
    TChannel& c = it->second;
    const uint32_t type = block.GetType();
    if (type == mk::kNotify) {
        OnNotify(c, block);
        return;
    }
    if (!c.active || phase == ePhase::WaitReady || phase == ePhase::Idle || phase == ePhase::WaitRange)
        return; // before this play's reset: what an earlier play left on its way
    switch (type) {
    case mk::kStreamTag: {
        const auto* tag = payloadOf<TStreamTag>(block);
        if (!tag)
            return;
        if (c.sound && c.decoder)
            c.tap->Pass(relabelTag(block, mk::kStreamTag, mk::kDecoderTag));
        if (tag->subKind == mk::kTagStart) {
            c.tagStart = tag->time;
        } else if (tag->subKind == mk::kTagFinish && roundOut) {
            c.finished = true;
            c.tagFinish = tag->time;
            for (const auto& [ch, other] : channels)
                if (other.active && !other.finished)
                    return;
            RoundDone();
        }
        return;
    }
    case mk::kCodedVideo:
        if (c.video)
            HoldFrame(c, block);
        return;
    case mk::kCodedSound:
        if (c.decoder)
            c.tap->Pass(block);
        else
            sink->OnData(channel, block);
        return;
    default:
        sink->OnData(channel, block);
        return;
    }
}

void cEngineSource::TImpl::OnNotify(TChannel& c, const cMemBlock& block)
{
    switch (notifySubKind(block)) {
    case mk::kReady:
        // One answer per play from every stream; the play goes on once all have answered. Answers
        // to an earlier play come first and are counted with it.
        ++c.readies;
        if (phase != ePhase::WaitReady)
            return;
        for (const auto& [ch, other] : channels)
            if (other.readies < other.plays)
                return;
        OnAllReady();
        return;
    case mk::kVRC3Reset:
    case mk::kDecoderReady:
        return;
    case mk::kTimeRange:
        if (const auto* range = payloadOf<TSrcTimeRange>(block)) {
            {
                std::lock_guard lock(mutex);
                rangeKnown = true;
                rangeStart = range->start;
                rangeEnd = range->end;
            }
            if (phase == ePhase::WaitRange && pendingSeek) {
                pendingSeek = false;
                StartSeek(pendingTime, pendingForward, false);
            }
        }
        break;
    case mk::kStreamConfig:
        if (const auto* cfg = payloadOf<TStreamCfgHead>(block))
            MakeDecoder(c, cfg->outputFormat);
        break;
    default:
        break;
    }
    sink->OnNotification(c.channel, block);
}

void cEngineSource::TImpl::HoldFrame(TChannel& c, const cMemBlock& block)
{
    const auto* head = payloadOf<TVideoData>(block);
    if (!head)
        return;
    if (c.held.size() >= kMaxHeldFrames)
        c.held.pop_front();
    TFrame f{block, head->time, head->frameType == 0};
    // Chunks come whole and in time order, but an earlier chunk may come after a later one (a
    // seek that goes back for a key frame, backward play).
    if (c.held.empty() || c.held.back().time <= f.time) {
        c.held.push_back(std::move(f));
        return;
    }
    const auto at = std::upper_bound(c.held.begin(), c.held.end(), f.time,
                                     [](uint64_t t, const TFrame& x) { return t < x.time; });
    c.held.insert(at, std::move(f));
}

void cEngineSource::TImpl::OnOut(uint32_t channel, const cMemBlock& block)
{
    auto it = channels.find(channel);
    if (it == channels.end())
        return;
    TChannel& c = it->second;
    const uint32_t type = block.GetType();
    if (type == mk::kDecoderTag) {
        const auto* tag = payloadOf<TStreamTag>(block);
        if (!tag)
            return;
        if (tag->subKind == kMarkGeneration) {
            c.outGeneration = uint32_t(tag->unused);
        } else if (tag->subKind == kMarkDrained && uint32_t(tag->unused) == generation) {
            // A frame that gave no picture does not hold the play up.
            if (!c.inDecoder.empty()) {
                c.inDecoder.clear();
                if (phase == ePhase::Following)
                    post([this] { Pump(); });
            }
        } else if (tag->subKind == kMarkTarget && uint32_t(tag->unused) == generation && c.targetPending) {
            // The target frame gave no picture: the newest one before it stands in.
            c.targetPending = false;
            if (!c.fallback.isNull())
                DeliverImage(c, c.fallbackTime, c.fallback, true);
            c.fallback = QImage();
        }
        return;
    }
    if (type == mk::kRawSound) {
        sink->OnData(channel, block);
        return;
    }
    if (type != mk::kRawVideo || c.outGeneration != generation)
        return; // a picture of an earlier seek
    const auto* head = payloadOf<TVideoData>(block);
    if (!head)
        return;
    const uint64_t t = head->time;
    const size_t waiting = c.inDecoder.size();
    while (!c.inDecoder.empty() && c.inDecoder.front() <= t)
        c.inDecoder.pop_front();
    // Room in the decoder again: what the clock already allows goes on without waiting for its
    // next tick.
    if (c.inDecoder.size() < waiting && phase == ePhase::Following)
        post([this] { Pump(); });
    if (c.targetPending) {
        if (t < c.targetTime) {
            QImage image = pictureImage(block);
            if (!forward && c.deliver.erase(t))
                DeliverImage(c, t, image, false);
            c.fallback = image;
            c.fallbackTime = t;
            return;
        }
        c.targetPending = false;
        c.fallback = QImage();
        Deliver(c, block, true);
        return;
    }
    if (!forward && !c.deliver.erase(t))
        return;
    Deliver(c, block, false);
}

void cEngineSource::TImpl::Deliver(TChannel& c, const cMemBlock& picture, bool target)
{
    QString why;
    const QImage image = pictureImage(picture, &why);
    if (image.isNull()) {
        sink->OnNotification(c.channel, messageNotify(FOURCC("Engn"), kStreamLevel, mk::kMsgWarning, 0,
                                                      QStringLiteral("Bad picture"), why));
        return;
    }
    DeliverImage(c, payloadOf<TVideoData>(picture)->time, image, target);
}

void cEngineSource::TImpl::DeliverImage(TChannel& c, uint64_t time, const QImage& image, bool target)
{
    if (image.isNull())
        return;
    if (target) {
        c.haveTarget = true;
        c.lastTarget = time;
    }
    sink->OnPicture(c.channel, time, image, target);
}

// ---- seeking

void cEngineSource::TImpl::Mark(TChannel& c, uint32_t kind, uint64_t time)
{
    if (!c.decoder)
        return;
    TStreamTag tag;
    tag.time = time;
    tag.unused = generation;
    tag.subKind = kind;
    tag.channel = c.channel;
    c.tap->Pass(cDecoderTagBlock(&tag));
}

void cEngineSource::TImpl::StartSeek(uint64_t timeMs, bool fwd, bool step)
{
    if (channels.empty())
        return;
    bool known;
    {
        std::lock_guard lock(mutex);
        known = rangeKnown;
    }
    if (!known) {
        pendingSeek = true;
        pendingTime = timeMs;
        pendingForward = fwd;
        phase = ePhase::WaitRange;
        return;
    }
    ++generation;
    forward = fwd;
    seekTime = timeMs;
    phase = ePhase::WaitReady;
    roundOut = false;
    haveChunk = false;
    coveredUntil = 0;
    earliestChunkStart = UINT64_MAX;
    seekRounds = 0;
    backSteps = 0;
    for (auto& [ch, c] : channels) {
        c.active = true;
        c.finished = false;
        c.held.clear();
        c.inDecoder.clear();
        c.primed = false;
        c.haveFed = false;
        c.targetPending = false;
        c.fallback = QImage();
        c.deliver.clear();
        c.haveBackCursor = false;
        if (!step) {
            c.goal = c.video ? eGoal::AtOrBefore : eGoal::None;
            c.goalTime = timeMs;
        }
        Mark(c, kMarkGeneration, timeMs);
    }
    uint64_t start, end;
    {
        std::lock_guard lock(mutex);
        start = rangeStart;
        end = rangeEnd;
    }
    // The chunk that holds the earliest goal (the archive's first or last when it lies outside).
    uint64_t t = UINT64_MAX;
    for (const auto& [ch, c] : channels)
        if (c.goal != eGoal::None)
            t = std::min(t, c.goalTime);
    if (t == UINT64_MAX)
        t = timeMs;
    // A seek reads forward whichever way the play goes: the target's key frame comes first.
    Replay(std::clamp(t, start, std::max(start, end)), true, true, false);
}

// A play from `timeMs` in the current direction into every stream; once every stream has
// answered, the chunk that holds the time is asked for.
void cEngineSource::TImpl::Replay(uint64_t timeMs, bool readForward, bool seeking, bool keepHeld)
{
    phase = ePhase::WaitReady;
    replaySeeking = seeking;
    readingForward = readForward;
    roundOut = false;
    haveChunk = false;
    earliestChunkStart = UINT64_MAX;
    playFrom = timeMs;
    for (auto& [ch, c] : channels) {
        if (!keepHeld)
            c.held.clear();
        c.finished = false;
    }
    const cMemBlock play = playCmd(timeMs, readForward ? kPlayForward : kPlayBackward, 1);
    for (auto& [ch, c] : channels) {
        ++c.plays;
        c.stream->enqueueControl(play);
    }
}

void cEngineSource::TImpl::Request(uint64_t timeMs, uint32_t mode)
{
    roundOut = true;
    roundMode = mode;
    roundTime = timeMs;
    for (auto& [ch, c] : channels)
        c.finished = false;
    const cMemBlock block = requestChunk(timeMs, mode);
    for (auto& [ch, c] : channels)
        c.stream->enqueueControl(block);
}

void cEngineSource::TImpl::OnAllReady()
{
    for (auto& [ch, c] : channels)
        c.finished = false;
    phase = replaySeeking ? ePhase::Seeking : ePhase::Following;
    Request(playFrom, TCmdRequestChunk::kContaining);
}

void cEngineSource::TImpl::RoundDone()
{
    roundOut = false;
    uint64_t start = 0;
    uint64_t end = 0;
    for (auto& [ch, c] : channels) {
        c.finished = false;
        if (c.active) {
            start = std::max(start, c.tagStart);
            end = std::max(end, c.tagFinish);
        }
    }
    haveChunk = true;
    lastChunkStart = start;
    earliestChunkStart = std::min(earliestChunkStart, start);
    // The chunk's finish tag tells where its recording ends. Which chunk answers a request for a
    // time is the reader's matter (a recorder's may give the one before), so only what came counts.
    if (end > 0)
        coveredUntil = std::max(coveredUntil, end - 1);
    if (phase == ePhase::Seeking)
        EvaluateSeek();
    else if (phase == ePhase::Following)
        Pump();
}

// Whether the frames held reach far enough to know the channel's target.
bool cEngineSource::TImpl::Covered(const TChannel& c) const
{
    if (c.goal == eGoal::None)
        return true;
    for (auto it = c.held.rbegin(); it != c.held.rend(); ++it)
        if (it->time > c.goalTime)
            return true;
    if (AtEnd())
        return true;
    return c.goal == eGoal::AtOrBefore && coveredUntil >= c.goalTime;
}

bool cEngineSource::TImpl::AtEnd() const
{
    std::lock_guard lock(mutex);
    return haveChunk && lastChunkStart >= rangeEnd;
}

// The index of the channel's target among its held frames, or -1.
static int targetIndex(const TChannel& c)
{
    const int n = int(c.held.size());
    if (c.goal == eGoal::After) {
        for (int i = 0; i < n; ++i)
            if (c.held[size_t(i)].time > c.goalTime)
                return i;
        return -1;
    }
    int found = -1;
    for (int i = 0; i < n && c.held[size_t(i)].time <= c.goalTime; ++i)
        found = i;
    return found;
}

bool cEngineSource::TImpl::NeedsEarlier(const TChannel& c) const
{
    if (c.goal == eGoal::None)
        return false;
    const int target = targetIndex(c);
    if (target < 0)
        return c.goal == eGoal::AtOrBefore;
    for (int i = target; i >= 0; --i)
        if (c.held[size_t(i)].key)
            return false;
    return true;
}

void cEngineSource::TImpl::EvaluateSeek()
{
    ++seekRounds;
    uint64_t start;
    {
        std::lock_guard lock(mutex);
        start = rangeStart;
    }
    bool earlier = false;
    bool later = false;
    for (const auto& [ch, c] : channels) {
        if (!c.active || !c.video)
            continue;
        earlier = earlier || NeedsEarlier(c);
        later = later || !Covered(c);
    }
    if (seekRounds < kMaxSeekRounds) {
        if (earlier && backSteps < kMaxBackSteps && earliestChunkStart > start) {
            // The key frame (or the frame itself) lies in an earlier chunk: start over from there.
            // The parser takes chunks only in the play's direction, so an earlier one needs a play
            // of its own.
            ++backSteps;
            coveredUntil = 0;
            Replay(earliestChunkStart - 1, true, true, false);
            return;
        }
        if (later && !AtEnd()) {
            Request(lastChunkStart, TCmdRequestChunk::kNext);
            return;
        }
    }
    FinishSeek();
}

void cEngineSource::TImpl::FinishSeek()
{
    phase = ePhase::Following;
    for (auto& [ch, c] : channels) {
        if (!c.active || !c.video || c.goal == eGoal::None)
            continue;
        int target = targetIndex(c);
        // Before the first frame of the archive: the first picture.
        if (target < 0 && c.goal == eGoal::AtOrBefore && !c.held.empty() && c.held.front().time > c.goalTime)
            target = 0;
        c.goal = eGoal::None;
        if (target < 0)
            continue;
        int key = target;
        while (key > 0 && !c.held[size_t(key)].key)
            --key;
        c.targetPending = true;
        c.targetTime = c.held[size_t(target)].time;
        c.haveTarget = true;
        c.lastTarget = c.targetTime;
        // From the key frame to the target; forward, what lies before the key frame is not
        // wanted again, backward it is what comes next and stays, and what lies after the target
        // is behind the play.
        std::deque<TFrame> group(std::make_move_iterator(c.held.begin() + key),
                                 std::make_move_iterator(c.held.begin() + target + 1));
        if (forward) {
            c.held.erase(c.held.begin(), c.held.begin() + target + 1);
        } else {
            c.held.erase(c.held.begin() + key, c.held.end());
            // The pictures before the target in its group are on the way back.
            c.haveBackCursor = true;
            c.backCursor = group.front().time;
            ChooseBackward(c, group, group.size() - 1);
        }
        c.primed = false;
        for (TFrame& f : group)
            Feed(c, std::move(f));
        Mark(c, kMarkTarget, c.targetTime);
    }
    Pump();
}

// Gives the first `count` held frames to the decoder.
void cEngineSource::TImpl::Release(TChannel& c, size_t count)
{
    count = std::min(count, c.held.size());
    for (size_t i = 0; i < count; ++i) {
        TFrame f = std::move(c.held.front());
        c.held.pop_front();
        Feed(c, std::move(f));
    }
}

void cEngineSource::TImpl::Feed(TChannel& c, TFrame&& f)
{
    if (!c.primed && !f.key)
        return; // nothing to decode it from
    c.primed = true;
    if (c.decoder) {
        c.haveFed = true;
        c.lastFed = f.time;
        c.inDecoder.push_back(f.time);
        c.tap->Pass(f.block);
    }
}

// Of the first `count` frames of a group, at most kBackwardPicturesPerGroup evenly spaced ones,
// counted from the last, are delivered on the way back.
void cEngineSource::TImpl::ChooseBackward(TChannel& c, const std::deque<TFrame>& group, size_t count)
{
    const size_t step =
        std::max<size_t>(1, (count + kBackwardPicturesPerGroup - 1) / kBackwardPicturesPerGroup);
    for (size_t i = 0; i < count; ++i)
        if ((count - 1 - i) % step == 0)
            c.deliver.insert(group[i].time);
}

// A step forward where the decoder stands at every video channel's last target and the next
// frame is held: that frame alone is decoded. False, with nothing done, otherwise.
bool cEngineSource::TImpl::StepOn()
{
    if (phase != ePhase::Following || !forward || rate != 0)
        return false;
    bool any = false;
    for (const auto& [ch, c] : channels) {
        if (!c.active || !c.video || !c.haveTarget)
            continue;
        if (c.targetPending || !c.inDecoder.empty() || !c.haveFed || c.lastFed != c.lastTarget ||
            !c.decoder || c.held.empty())
            return false;
        any = true;
    }
    if (!any)
        return false;
    for (auto& [ch, c] : channels) {
        if (!c.active || !c.video || !c.haveTarget)
            continue;
        c.targetPending = true;
        c.targetTime = c.held.front().time;
        Release(c, 1);
        Mark(c, kMarkTarget, c.targetTime);
    }
    return true;
}

// ---- following the clock

void cEngineSource::TImpl::Pump()
{
    if (closed || phase != ePhase::Following || !haveFollow)
        return;
    if (rate != 0 && (rate > 0) != forward) {
        // The clock turned round: start over from where it stands, the other way.
        StartSeek(clock, rate > 0, false);
        return;
    }
    if (rate > 0)
        PumpForward();
    else if (rate < 0)
        PumpBackward();
}

void cEngineSource::TImpl::PumpForward()
{
    const double speed = std::max(1.0, std::fabs(rate));
    const uint64_t ahead = uint64_t(double(kLookAheadMs) * speed);
    // Far beyond what was read (a jump of the clock, or reading that cannot keep up): start over
    // at the clock.
    if (haveChunk && clock > lastChunkStart + 3 * kChunkMs && !AtEnd()) {
        StartSeek(clock, true, false);
        return;
    }
    for (auto& [ch, c] : channels) {
        if (!c.active || !c.video || c.targetPending)
            continue;
        // Behind the clock: skip to the last key frame at or before it.
        if (!c.held.empty() && c.held.front().time + ahead < clock) {
            size_t key = 0;
            bool found = false;
            for (size_t i = 0; i < c.held.size() && c.held[i].time <= clock; ++i)
                if (c.held[i].key) {
                    key = i;
                    found = true;
                }
            if (found && key > 0) {
                c.held.erase(c.held.begin(), c.held.begin() + ptrdiff_t(key));
                c.primed = false;
            }
        }
        size_t n = 0;
        while (n < c.held.size() && c.held[n].time <= clock + ahead && c.inDecoder.size() + n < kMaxInDecoder)
            ++n;
        Release(c, n);
    }
    // The next chunk once what is held reaches less than about a chunk ahead of the clock.
    if (!roundOut && haveChunk && !AtEnd() && lastChunkStart + kChunkMs < clock + kChunkMs + ahead)
        Request(lastChunkStart, TCmdRequestChunk::kNext);
}

void cEngineSource::TImpl::PumpBackward()
{
    const double speed = std::max(1.0, std::fabs(rate));
    const uint64_t ahead = uint64_t(double(kLookAheadMs) * speed) + 2 * kChunkMs / 3;
    uint64_t start;
    {
        std::lock_guard lock(mutex);
        start = rangeStart;
    }
    bool needEarlier = false;
    for (auto& [ch, c] : channels) {
        if (!c.active || !c.video || c.targetPending || !c.haveBackCursor)
            continue;
        if (clock >= c.backCursor + ahead)
            continue; // enough pictures below the clock
        if (!c.inDecoder.empty())
            continue;
        // The group before the cursor: from its key frame up to the cursor.
        int end = -1;
        for (int i = 0; i < int(c.held.size()) && c.held[size_t(i)].time < c.backCursor; ++i)
            end = i;
        int key = end;
        while (key >= 0 && !c.held[size_t(key)].key)
            --key;
        if (key < 0) {
            needEarlier = true;
            continue;
        }
        // Only earlier frames are wanted from here on: the group goes to the decoder, what
        // lies before it stays.
        std::deque<TFrame> group(std::make_move_iterator(c.held.begin() + key),
                                 std::make_move_iterator(c.held.begin() + end + 1));
        c.held.erase(c.held.begin() + key, c.held.end());
        ChooseBackward(c, group, group.size());
        c.backCursor = group.front().time;
        c.primed = false;
        for (TFrame& f : group)
            Feed(c, std::move(f));
        Mark(c, kMarkDrained, c.backCursor);
    }
    if (needEarlier && !roundOut && haveChunk && earliestChunkStart > start &&
        earliestChunkStart != UINT64_MAX) {
        const uint64_t from = earliestChunkStart;
        // The parser takes earlier chunks only in a backward play.
        if (readingForward) {
            Replay(from - 1, false, false, true);
            return;
        }
        earliestChunkStart = UINT64_MAX;
        Request(from - 1, TCmdRequestChunk::kContaining);
    }
}

// ---- cEngineSource

cEngineSource::cEngineSource(const TEngineSourceKey& key, cEngineSourceSink* sink)
    : d(std::make_unique<TImpl>(key, sink))
{
    d->thread.create();
    d->queue = d->thread.GetReceiver();
}

cEngineSource::~cEngineSource()
{
    TImpl* impl = d.get();
    impl->runHere([impl] {
        impl->closed = true;
        impl->DestroyAll();
    });
    // Nothing queued for the chain runs after this.
    impl->thread.quit();
    impl->thread.wait();
}

const TEngineSourceKey& cEngineSource::Key() const
{
    return d->key;
}

bool cEngineSource::Open(QString& error)
{
    if (d->source)
        return true;
    bool ok = false;
    TImpl* impl = d.get();
    impl->runHere([&] { ok = impl->Build(error); });
    return ok;
}

bool cEngineSource::AddChannel(uint32_t channel, QString& error)
{
    if (!d->source) {
        error = QStringLiteral("the source is not open");
        return false;
    }
    bool ok = false;
    TImpl* impl = d.get();
    impl->runHere([&] { ok = impl->MakeChannel(channel, error); });
    return ok;
}

void cEngineSource::RemoveChannel(uint32_t channel)
{
    TImpl* impl = d.get();
    impl->runHere([impl, channel] { impl->DropChannel(channel); });
}

std::vector<uint32_t> cEngineSource::Channels() const
{
    std::lock_guard lock(d->mutex);
    return d->channelList;
}

bool cEngineSource::Range(uint64_t& startMs, uint64_t& endMs) const
{
    std::lock_guard lock(d->mutex);
    if (!d->rangeKnown)
        return false;
    startMs = d->rangeStart;
    endMs = d->rangeEnd;
    return true;
}

void cEngineSource::Seek(uint64_t timeMs, bool forward)
{
    TImpl* impl = d.get();
    impl->post([impl, timeMs, forward] { impl->StartSeek(timeMs, forward, false); });
}

void cEngineSource::Step(bool forward)
{
    TImpl* impl = d.get();
    impl->post([impl, forward] {
        if (forward && impl->StepOn())
            return;
        uint64_t from = UINT64_MAX;
        for (auto& [ch, c] : impl->channels) {
            c.goal = eGoal::None;
            if (!c.video || !c.haveTarget)
                continue;
            if (!forward && c.lastTarget == 0)
                continue;
            c.goal = forward ? eGoal::After : eGoal::AtOrBefore;
            c.goalTime = forward ? c.lastTarget : c.lastTarget - 1;
            from = std::min(from, c.goalTime);
        }
        if (from == UINT64_MAX)
            return;
        impl->StartSeek(from, impl->forward, true);
    });
}

void cEngineSource::Follow(uint64_t clockMs, double rate)
{
    d->followClock.store(clockMs);
    d->followRate.store(rate);
    if (d->followPosted.exchange(true))
        return;
    TImpl* impl = d.get();
    impl->post([impl] {
        impl->followPosted.store(false);
        impl->clock = impl->followClock.load();
        impl->rate = impl->followRate.load();
        impl->haveFollow = true;
        impl->Pump();
    });
}
