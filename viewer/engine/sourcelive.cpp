// Live play of a recorder's cameras: no clock to follow and no seeks. One play starts the live
// connection; chunk requests go out one after the other (the reader answers each as the recorder's
// bytes come), and every coded frame goes to its decoder as it arrives, so pictures reach the
// controller as soon as they are decoded.
#include "viewer/engine/sourcechain.h"

#include <algorithm>

using namespace enginechain;

void cEngineSource::TImpl::StartLive()
{
    live = true;
    if (channels.empty() || closed)
        return; // the first channel starts it
    ++generation;
    forward = true;
    for (auto& [ch, c] : channels) {
        c.Restart();
        c.goal = eGoal::None;
        Mark(c, kMarkGeneration, 0);
    }
    // A live source has no archive to place the play in (the time is not read), and its streams
    // answer a play with no "ready": the chunk requests follow it at once.
    const cMemBlock play = playCmd(0, kPlayForward, 1);
    for (auto& [ch, c] : channels) {
        c.stream->enqueueControl(play);
        ++c.plays;
        c.readies = c.plays;
    }
    phase = ePhase::Following;
    haveChunk = false;
    lastChunkStart = 0;
    Request(0, TCmdRequestChunk::kNext);
}

void cEngineSource::TImpl::LiveFrame(TChannel& c, const cMemBlock& block)
{
    const auto* head = payloadOf<TVideoData>(block);
    if (!head)
        return;
    c.held.push_back(TFrame{block, head->time, head->frameType == 0});
    // A decoder that takes nothing (the key frame it waits on first) cannot make the chain hoard.
    if (c.held.size() > kMaxHeldFrames)
        c.held.pop_front();
    if (c.held.size() > kLiveBacklogFrames) {
        // The decoder does not keep up: go on from the newest key frame held, else keep only the
        // newest frames (they wait for the next key frame).
        size_t key = c.held.size();
        for (size_t i = c.held.size(); i-- > 0;)
            if (c.held[i].key) {
                key = i;
                break;
            }
        if (key < c.held.size() && key > 0) {
            c.held.erase(c.held.begin(), c.held.begin() + ptrdiff_t(key));
            c.primed = false;
        } else if (key == c.held.size()) {
            c.held.erase(c.held.begin(), c.held.end() - ptrdiff_t(kLiveBacklogFrames));
            c.primed = false;
        }
    }
    PumpLive();
}

void cEngineSource::TImpl::PumpLive()
{
    if (closed)
        return;
    for (auto& [ch, c] : channels) {
        if (!c.active || !c.video)
            continue;
        const size_t room = c.inDecoder.size() < kMaxInDecoder ? kMaxInDecoder - c.inDecoder.size() : 0;
        Release(c, room);
    }
}

void cEngineSource::TImpl::LiveRoundDone()
{
    // The next chunk as soon as this one is in: the reader hands it on when the recorder sends it.
    if (!closed && phase == ePhase::Following)
        Request(lastChunkStart, TCmdRequestChunk::kNext);
}

void cEngineSource::TImpl::SendPtz(uint32_t channel, const SPTZCommand& command)
{
    auto it = channels.find(channel);
    if (closed || it == channels.end() || !it->second.stream)
        return;
    SPTZCommand copy = command;
    // The video stream passes it up to the source, which hands it to the camera reader.
    it->second.stream->enqueueControl(cPtzCmd(&copy));
}
