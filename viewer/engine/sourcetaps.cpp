// What reaches the ends of a source's chain: the streams' output at their taps, the decoders'
// pictures at theirs.
#include "viewer/engine/sourcechain.h"

#include "viewer/engine/enginepicture.h"

#include <algorithm>

using namespace enginechain;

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
    if (type == mk::kCodedPreview) {
        PassPreview(c, block); // beside the play, whatever it does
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
        // The finish tag carries the chunk's bit rate for the information channel.
        if (tag->subKind == mk::kTagFinish)
            sink->OnData(channel, block);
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
        if (c.video && live)
            LiveFrame(c, block);
        else if (c.video)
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
            FlushBackward(c);
            // A frame that gave no picture does not hold the play up.
            if (!c.inDecoder.empty()) {
                c.inDecoder.clear();
                if (phase == ePhase::Following)
                    post([this] { Pump(); });
            }
        } else if (tag->subKind == kMarkTarget && uint32_t(tag->unused) == generation && c.targetPending &&
                   tag->time == c.targetTime) {
            // The target frame gave no picture: the newest one before it stands in. A step
            // forward sets a new target in the same generation, so the mark of the one before
            // (still on its way out when the step came) must not end the new one.
            c.targetPending = false;
            if (!c.fallback.isNull())
                DeliverImage(c, c.fallbackTime, c.fallback, true);
            c.fallback = QImage();
            FlushBackward(c);
        }
        return;
    }
    if (type == mk::kRawSound || type == mk::kRawPreview) {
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
                HoldBackward(c, t, image);
            c.fallback = image;
            c.fallbackTime = t;
            return;
        }
        c.targetPending = false;
        c.fallback = QImage();
        Deliver(c, block, true);
        FlushBackward(c);
        return;
    }
    if (!forward) {
        if (c.deliver.erase(t))
            HoldBackward(c, t, pictureImage(block));
        return;
    }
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
    // The picture's head (its pixel aspect) is for the information channel.
    sink->OnData(c.channel, picture);
    DeliverImage(c, payloadOf<TVideoData>(picture)->time, image, target);
}

void cEngineSource::TImpl::HoldBackward(TChannel& c, uint64_t time, const QImage& image)
{
    // A group gives at most kBackwardPicturesPerGroup of them; the bound only guards that.
    if (!image.isNull() && c.backPictures.size() < 4 * kBackwardPicturesPerGroup)
        c.backPictures.emplace_back(time, image);
}

void cEngineSource::TImpl::FlushBackward(TChannel& c)
{
    std::sort(c.backPictures.begin(), c.backPictures.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [time, image] : c.backPictures)
        DeliverImage(c, time, image, false);
    c.backPictures.clear();
}

void cEngineSource::TImpl::DeliverImage(TChannel& c, uint64_t time, const QImage& image, bool target)
{
    if (image.isNull())
        return;
    if (target) {
        c.haveTarget = true;
        c.lastTarget = time;
    }
    if (!target && !live) {
        c.waiting.push_back(time);
        if (c.waiting.size() > 2 * kEnginePicturesAhead) // a guard: pacing keeps it far shorter
            c.waiting.pop_front();
    }
    sink->OnPicture(c.channel, time, image, target);
}
