/*
 * Builds the handler that puts a decoder behind a video or sound stream. The chain becomes stream,
 * relay, decoder, relay, all on the stream's own queue, and the last relay is returned as its new
 * end. A null result means that nothing was attached.
 */
#include "tools/brickdump/decodeattach.h"

#include "platform/diduda/brick.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/blocks.h"
#include "viewer/engine/enginebricks.h"

#include <memory>

namespace {

CBrick* makeRelay(uint32_t from, uint32_t to, cWorkerThreadReceiver* queue, std::vector<CBrick*>& made)
{
    // The unique_ptr keeps the relay until Create and push_back have passed; after that the list
    // and the caller hold plain pointers.
    auto relay = std::make_unique<cEngineKindRelay>(from, to);
    TBrickConfig config;
    config.queue = queue;
    relay->Create(config);
    made.push_back(relay.get());
    return relay.release();
}

} // namespace

cDumpPlayer::AttachHandler decodeAttach()
{
    return
        [](CBrick* stream, uint32_t channel, const STREAM_T& entry, std::vector<CBrick*>& made) -> CBrick* {
            // Channels 0 to 15 are video, 16 and 17 sound; channel 18, for example, gets null.
            const bool video = channel <= 15;
            const bool sound = channel == 16 || channel == 17;
            if (!video && !sound)
                return nullptr;
            cWorkerThreadReceiver* queue = stream->GetConfig().queue;
            TBrickConfig config;
            config.queue = queue;
            config.inFormat = codecWord(entry.codec.constData(), int(entry.codec.size()));
            config.inKind = video ? mk::kCodedVideo : mk::kCodedSound;
            config.outFormat = video ? mk::kFormatFrame : mk::kFormatSound;
            config.outKind = video ? mk::kRawVideo : mk::kRawSound;
            // Created before the relays, so that without a decoder neither the chain nor `made`
            // has changed.
            CBrick* decoder = CBrickLoader::CreateBrick(0, config);
            if (!decoder)
                return nullptr;
            CBrick* in = makeRelay(mk::kStreamTag, mk::kDecoderTag, queue, made);
            in->ConnectAfter(stream);
            made.push_back(decoder);
            decoder->ConnectAfter(in);
            CBrick* out = makeRelay(mk::kDecoderTag, mk::kStreamTag, queue, made);
            out->ConnectAfter(decoder);
            return out;
        };
}
