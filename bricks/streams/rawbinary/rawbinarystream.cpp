/*
 * Joins the pieces of one channel's binary records and queues each whole record as a timed raw
 * binary block, to be released against chunk requests. A header opens the queue and sends the
 * stream configuration. Other block types go to the clocked base class, whose clock supplies the
 * time of each record.
 */
#include "bricks/streams/rawbinary/rawbinarystream.h"

cVRC3RawBinaryStream::cVRC3RawBinaryStream() : mHeader(cMemBlock())
{
    mKind = kStreamKindBinary;
}

cVRC3RawBinaryStream::~cVRC3RawBinaryStream() = default;

bool cVRC3RawBinaryStream::onData(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kVRC3Binary: {
        // Pieces of other channels are consumed here without reaching mPieces, so they can't mix
        // into this channel's record.
        const std::optional<DATA_T> head = recordHeadOf(block);
        if (head && head->channel == mChannel && AssembleRecord(block))
            OnDataBlock(mRecord);
        return true;
    }
    case mk::kVRC3Header:
        // Marked before the header is handled, so that nothing it causes is dropped.
        if (payloadOf<HDR_T>(block))
            mHeaderSeen = true;
        return CVRC3ClockedStream::onData(block);
    default:
        return CVRC3ClockedStream::onData(block);
    }
}

void cVRC3RawBinaryStream::OnChunkCmd(const cMemBlock&) {}

bool cVRC3RawBinaryStream::OnHeader(const cMemBlock& header)
{
    mHeader = cHeaderBlock(header);
    return OnStreamInfo(EntryOf(header));
}

bool cVRC3RawBinaryStream::OnStreamInfo(const STREAM_T&)
{
    TBinaryStreamCfg cfg;
    cfg.cfgClass = mk::kTextCfg;
    cfg.outputFormat = mk::kFormatMany;
    cfg.outputKind = mk::kRawBinary;
    cfg.chunkDuration = vrc3::kChunkMs;
    cfg.reserved = 0;
    SendData(cNotifyBlock<TBinaryStreamCfg>(&cfg));
    return true;
}

void cVRC3RawBinaryStream::OnDataBlock(const cDataBlock& record)
{
    // The 4-byte record head is cut off; only the bytes behind it go downstream.
    const std::span<const uint8_t> bytes = recordBytesAfter(record, sizeof(DATA_T));
    TRawBinaryData info;
    info.time = mClock.Now();
    QueueBlock(cRawBinaryBlock(info, bytes.data(), uint32_t(bytes.size())));
}

void cVRC3RawBinaryStream::DoReset()
{
    mClock.Clear();
    CVRC3ClockedStream::DoReset();
}
