#include "tools/brickdump/decodeattach.h"

#include "platform/diduda/brick.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/blocks.h"

#include <memory>

namespace {

// Passes everything on; a data block of kind `from` goes on as kind `to`.
class cDumpKindRelay : public CBrick
{
public:
    cDumpKindRelay(uint32_t from, uint32_t to) : mFrom(from), mTo(to) {}

    bool onData(const cMemBlock& block) override
    {
        if (block.GetType() != mFrom || block.GetSize() < sizeof(TStreamTag))
            return SendData(block);
        const TStreamTag tag = *cStreamTagBlock(block).GetRecord();
        return SendData(cStreamTagBlock(&tag, 0, mTo));
    }

private:
    uint32_t mFrom;
    uint32_t mTo;
};

// The first four characters of the codec text, the first in the lowest byte, as the streams
// announce their format.
uint32_t codecWord(const QByteArray& codec)
{
    uint32_t word = 0;
    for (int i = 0; i < 4 && i < codec.size(); ++i)
        word |= uint32_t(uint8_t(codec[i])) << (8 * i);
    return word;
}

CBrick* makeRelay(uint32_t from, uint32_t to, cWorkerThreadReceiver* queue, std::vector<CBrick*>& made)
{
    auto relay = std::make_unique<cDumpKindRelay>(from, to);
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
            const bool video = channel <= 15;
            const bool sound = channel == 16 || channel == 17;
            if (!video && !sound)
                return nullptr;
            cWorkerThreadReceiver* queue = stream->GetConfig().queue;
            TBrickConfig config;
            config.queue = queue;
            config.inFormat = codecWord(entry.codec);
            config.inKind = video ? mk::kCodedVideo : mk::kCodedSound;
            config.outFormat = video ? mk::kFormatFrame : mk::kFormatSound;
            config.outKind = video ? mk::kRawVideo : mk::kRawSound;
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
