// Seeks, steps and following the clock: which chunks a source's chain asks for and which coded
// frames go to the decoders when.
#include "viewer/engine/sourcechain.h"

#include <algorithm>
#include <cmath>

using namespace enginechain;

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
    if (live) {
        StartLive(); // a live source has nowhere to seek to: its play starts over
        return;
    }
    // A saver drives the reader; the engine seeks again once it has finished.
    if (channels.empty() || saving)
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
    // The play stands here now, still until the controller's next tick says where it goes from
    // here: the pacing must not measure the new play against where and how the old one went.
    clock = timeMs;
    rate = 0;
    phase = ePhase::WaitReady;
    roundOut = false;
    haveChunk = false;
    coveredUntil = 0;
    earliestChunkStart = UINT64_MAX;
    seekRounds = 0;
    backSteps = 0;
    for (auto& [ch, c] : channels) {
        c.Restart();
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
    SendAsks(); // the timeline's requests that waited for the reader's reset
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
    if (live)
        LiveRoundDone();
    else if (phase == ePhase::Seeking)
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
    if (live) {
        PumpLive();
        return;
    }
    if (closed || saving || phase != ePhase::Following || !haveFollow)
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
        // No more on the way than the display keeps waiting.
        const size_t pending = Waiting(c) + c.inDecoder.size();
        const size_t room = pending < kEnginePicturesAhead ? kEnginePicturesAhead - pending : 0;
        size_t n = 0;
        while (n < c.held.size() && n < room && c.held[n].time <= clock + ahead &&
               c.inDecoder.size() + n < kMaxInDecoder)
            ++n;
        Release(c, n);
    }
    // The next chunk once what is held reaches less than about a chunk ahead of the clock.
    if (!roundOut && haveChunk && !AtEnd() && lastChunkStart + kChunkMs < clock + kChunkMs + ahead)
        Request(lastChunkStart, TCmdRequestChunk::kNext);
}

size_t cEngineSource::TImpl::Waiting(TChannel& c)
{
    // The display shows the last picture at or before the clock and lets go of those it passed.
    // They went out in time order, but a damaged recording's times need not be: every one is looked
    // at, so one far off cannot hold up the count of those behind it.
    std::erase_if(c.waiting, [this](uint64_t t) { return forward ? t <= clock : t >= clock; });
    return c.waiting.size();
}

void cEngineSource::TImpl::PumpBackward()
{
    // A chunk on its way comes a frame at a time, in time order: until it is whole, the frames
    // between its last key frame so far and the cursor may still be to come.
    if (roundOut)
        return;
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
        // The group's pictures, with those the display waits for already, must fit what it keeps.
        if (Waiting(c) + c.backPictures.size() + kBackwardPicturesPerGroup > kEnginePicturesAhead)
            continue;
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
