// The timeline's requests beside the play: previews and activity go to a channel's stream when it
// can take them, and the coded previews that come back go through the channel's decoder.
#include "viewer/engine/sourcechain.h"

using namespace enginechain;

void cEngineSource::TImpl::PassPreview(TChannel& c, const cMemBlock& block)
{
    // The decoder decodes previews beside its main pictures; without one there is nothing to show.
    if (c.video && c.decoder)
        c.tap->Pass(block);
}

void cEngineSource::TImpl::SendAsks()
{
    if (closed || asks.empty())
        return;
    // A reader resetting for a play drops what it is asked; the requests wait for the play's
    // answer.
    if (phase != ePhase::Seeking && phase != ePhase::Following)
        return;
    for (auto it = asks.begin(); it != asks.end();) {
        auto ch = channels.find(it->first);
        if (ch == channels.end() || !ch->second.video) {
            it = asks.erase(it);
            continue;
        }
        TAsks& a = it->second;
        if (a.preview) {
            TCmdGetPreview get;
            get.from = a.previewFrom;
            get.to = a.previewTo;
            ch->second.stream->enqueueControl(cPreviewRequestCmd(&get));
        }
        if (a.activity) {
            TCmdGetActivity get;
            get.from = a.activityFrom;
            get.to = a.activityTo;
            get.cells = a.cells;
            ch->second.stream->enqueueControl(cGetActivityCmd(&get));
        }
        it = asks.erase(it);
    }
}

void cEngineSource::AskPreview(uint32_t channel, uint64_t fromMs, uint64_t toMs)
{
    TImpl* impl = d.get();
    impl->post([impl, channel, fromMs, toMs] {
        if (impl->closed)
            return;
        TAsks& a = impl->asks[channel];
        a.preview = true;
        a.previewFrom = fromMs;
        a.previewTo = toMs;
        impl->SendAsks();
    });
}

void cEngineSource::AskActivity(uint32_t channel, uint64_t fromMs, uint64_t toMs, int32_t cells)
{
    TImpl* impl = d.get();
    impl->post([impl, channel, fromMs, toMs, cells] {
        if (impl->closed)
            return;
        TAsks& a = impl->asks[channel];
        a.activity = true;
        a.activityFrom = fromMs;
        a.activityTo = toMs;
        a.cells = cells;
        impl->SendAsks();
    });
}
