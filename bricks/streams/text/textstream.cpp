/*
 * Queues one channel's text records as encoded text and tells downstream which encoding they use.
 * The encoding comes from the channel's stream entry or, when that is empty, from the archive
 * header. It is compared with the last announced one, so a configuration goes out only on a
 * change. Records aren't joined here: each block is queued by itself.
 */
#include "bricks/streams/text/textstream.h"

const CVRC3StreamText::TEncName CVRC3StreamText::mEncNameToFcc[5] = {
    {"-none", mk::kFormatUtf8}, {"-utf8", mk::kFormatUtf8},  {"-utf-8", mk::kFormatUtf8},
    {"-koi8", mk::kFormatKoi8}, {"-koi8r", mk::kFormatKoi8},
};

CVRC3StreamText::CVRC3StreamText() : mHeader(cMemBlock())
{
    mKind = kStreamKindText;
    DoReset();
}

CVRC3StreamText::~CVRC3StreamText() = default;

bool CVRC3StreamText::onData(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kVRC3Text: {
        const std::optional<DATA_T> head = recordHeadOf(block);
        if (head && head->channel == mChannel)
            OnDataBlock(block);
        return true;
    }
    default:
        return CVRC3ClockedStream::onData(block);
    }
}

void CVRC3StreamText::OnChunkCmd(const cMemBlock&) {}

bool CVRC3StreamText::OnHeader(const cMemBlock& header)
{
    mHeader = cHeaderBlock(header);
    mArchiveEncoding = payloadOf<HDR_T>(header)->texts[1];
    // mEncoding still holds the encoding in effect, so a header that repeats it causes no second
    // configuration.
    mAnnouncedEncoding = mEncoding;
    mEncoding = EntryOf(header).options;
    changeEncoding();
    return true;
}

bool CVRC3StreamText::OnStreamInfo(const STREAM_T& entry)
{
    mEncoding = entry.options;
    changeEncoding();
    return true;
}

void CVRC3StreamText::changeEncoding()
{
    if (mEncoding.isEmpty())
        mEncoding = mArchiveEncoding;
    if (mEncoding == mAnnouncedEncoding)
        return;
    mAnnouncedEncoding = mEncoding;
    mEncodingFcc = mk::kFormatUtf8;
    for (const TEncName& entry : mEncNameToFcc) {
        // The whole text is compared, dash included; a text that matches no entry keeps UTF-8 but
        // is still passed on in cfg.options.
        if (mEncoding == entry.name) {
            mEncodingFcc = entry.fourcc;
            break;
        }
    }
    TTextStreamCfg cfg;
    cfg.cfgClass = mk::kTextCfg;
    cfg.outputFormat = mEncodingFcc;
    cfg.outputKind = mk::kEncodedText;
    cfg.chunkDuration = vrc3::kChunkMs;
    cfg.reserved = 0;
    cfg.options = mEncoding;
    SendData(cNotifyBlock<TTextStreamCfg>(&cfg));
}

void CVRC3StreamText::OnTag(const cMemBlock& tag)
{
    const TStreamTag* record = payloadOf<TStreamTag>(tag);
    if (!record)
        return;
    TStreamTag copy = *record;
    copy.channel = mChannel;
    ReleaseTag(copy);
}

void CVRC3StreamText::OnDataBlock(const cMemBlock& record)
{
    changeEncoding();
    const std::span<const uint8_t> bytes = recordBytesAfter(record, sizeof(DATA_T));
    TEncodedText info;
    info.time = mClock.Now();
    // Channel 254 gives kind 2, channel 255 gives kind 1, and other channels give 0.
    info.textKind = mChannel == 254 ? 2 : mChannel == 255 ? 1 : 0;
    QueueBlock(cEncodedTextBlock(info, bytes.data(), uint32_t(bytes.size())));
}

void CVRC3StreamText::DoReset()
{
    // mArchiveEncoding is kept, so the next record can fall back to it and announce it again.
    mEncoding.clear();
    mAnnouncedEncoding.clear();
    mClock.Clear();
    mEncodingFcc = 0;
    CVRC3ClockedStream::DoReset();
}
