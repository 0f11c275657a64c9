/*
 * Turns one channel's sound records into coded sound blocks. The header comes first: it supplies
 * the sample rate and sample size, which are sent as the stream configuration and then copied into
 * each sound block. Until then both records and tags are dropped; afterwards joined records are
 * stamped with the clock's time and queued.
 */
#include "bricks/streams/sound/soundstream.h"

#include "bricks/streams/base/streamoptions.h"

CVrc3StreamSound::CVrc3StreamSound()
{
    mKind = kStreamKindSound;
}

CVrc3StreamSound::~CVrc3StreamSound() = default;

bool CVrc3StreamSound::onData(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kVRC3Sound: {
        const std::optional<DATA_T> head = recordHeadOf(block);
        // The header test stands before AssembleRecord, so pieces that arrive too early never
        // enter mPieces.
        if (head && head->channel == mChannel && mSoundHeaderSeen && AssembleRecord(block))
            OnDataBlock(mRecord);
        return true;
    }
    default:
        return CVRC3ClockedStream::onData(block);
    }
}

void CVrc3StreamSound::OnChunkCmd(const cMemBlock&) {}

bool CVrc3StreamSound::OnHeader(const cMemBlock& header)
{
    // Nothing in this class clears the flag again, so a reset doesn't close the gate.
    mSoundHeaderSeen = true;
    OnStreamInfo(EntryOf(header));
    return true;
}

bool CVrc3StreamSound::OnStreamInfo(const STREAM_T& entry)
{
    TSoundStreamCfg cfg;
    cfg.cfgClass = mk::kSoundCfg;
    cfg.outputFormat = streamoptions::fourcc(entry.codec);
    cfg.outputKind = mk::kCodedSound;
    cfg.chunkDuration = vrc3::kChunkMs;
    cfg.reserved = 0;
    cfg.sampleRate = uint32_t(streamoptions::number(entry.options, "-rate="));
    // "-bits=16" gives 2 bytes; a missing item reads as 0.
    cfg.bytesPerSample = uint32_t(streamoptions::number(entry.options, "-bits=") / 8);
    cfg.channels = 1;
    mSampleRate = cfg.sampleRate;
    mBytesPerSample = cfg.bytesPerSample;
    mChannels = cfg.channels;
    SendData(cNotifyBlock<TSoundStreamCfg>(&cfg));
    return true;
}

void CVrc3StreamSound::OnTag(const cMemBlock& tag)
{
    if (mSoundHeaderSeen)
        CVRC3ClockedStream::OnTag(tag);
}

void CVrc3StreamSound::OnDataBlock(const cDataBlock& record)
{
    const std::optional<DATA_T> head = recordHeadOf(record);
    if (!head)
        return;
    const std::span<const uint8_t> bytes = recordBytesAfter(record, sizeof(DATA_T));
    TSoundData info;
    info.time = mClock.Now();
    info.sampleRate = mSampleRate;
    info.bytesPerSample = mBytesPerSample;
    info.channels = mChannels;
    // Only the low five flag bits are passed on: 0x25 gives 5.
    info.value5 = head->flags & 0x1F;
    QueueBlock(cCodedSoundBlock(info, bytes.data(), uint32_t(bytes.size())));
}
