/*
 * Turns coded sound blocks and chunk tags into raw sound without holes. A start tag sets the time
 * origin and resets the codec, each block is preceded by silence where the stream has a gap, and a
 * finish tag fills the chunk up to its expected length. mDecoded counts samples against that
 * length, while mElapsed counts the milliseconds sent and stamps the outgoing blocks. Derived
 * classes supply the sample counts and the decoding. With grouping on, sound is held until the
 * finish tag and sent just before it.
 */
#include "bricks/decoders/sound/soundunpack.h"

#include "platform/gantry/debuglog.h"
#include "bricks/messages/catalogue/notifications.h"

#include <algorithm>
#include <cstring>

namespace {

// later - earlier in ms, kept within +-2^40 (35 years) so that products with a rate cannot
// overflow whatever times a stream carries.
int64_t msBetween(uint64_t later, uint64_t earlier)
{
    constexpr int64_t kLimit = int64_t(1) << 40;
    if (later >= earlier)
        return int64_t(std::min<uint64_t>(later - earlier, uint64_t(kLimit)));
    return -int64_t(std::min<uint64_t>(earlier - later, uint64_t(kLimit)));
}

// The little-endian 16-bit value of a silence block's two bytes.
uint16_t silenceLength(std::span<const uint8_t> coded)
{
    // The caller must have made sure that there are two bytes.
    return uint16_t(coded[0] | coded[1] << 8);
}

} // namespace

cSoundUnpack::cSoundUnpack(const char* name, uint32_t inputFormat) : mName(name), mInputFormat(inputFormat) {}

cSoundUnpack::~cSoundUnpack() = default;

bool cSoundUnpack::IsKnownInput(const TContentDescriptor& content) const
{
    return content.format == mInputFormat && content.kind == mk::kCodedSound;
}

void cSoundUnpack::onCreate(const TBrickConfig& config)
{
    mDecoded = 0;
    // Only the lowest byte of the parameter counts, and only the value 1 turns grouping on.
    mGrouping = uint8_t(config.param[0]) == 1;
}

bool cSoundUnpack::onData(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kCodedSound:
        return DoDecompress(block);
    case mk::kDecoderTag:
        DoTag(block);
        return true;
    default:
        return true;
    }
}

bool cSoundUnpack::onNotify(const cMemBlock& block)
{
    // Only the decoder-ready notification goes on to the output; others end here and still count
    // as handled.
    if (notifySubKind(block) == mk::kDecoderReady)
        SendData(block);
    return true;
}

bool cSoundUnpack::onCtrl(const cMemBlock&)
{
    return true;
}

void cSoundUnpack::DoReset()
{
    mDecoded = 0;
}

void cSoundUnpack::Log(const QString& line) const
{
    cDebugLog::Write_to_log(QString::fromLatin1(mName) + ": " + line);
}

int64_t cSoundUnpack::SinceOrigin(uint64_t time) const
{
    return msBetween(time, mOrigin);
}

void cSoundUnpack::DoTag(const cMemBlock& tag)
{
    // A tag too short for its record is ignored, as reading it would run past the block's end.
    if (tag.GetSize() < sizeof(TStreamTag))
        return;
    switch (cDecoderTagBlock(tag).GetRecord()->subKind) {
    case mk::kTagStart:
        OnStartTag(tag);
        break;
    case mk::kTagFinish:
        OnFinishTag(tag);
        break;
    default:
        break;
    }
}

void cSoundUnpack::OnStartTag(const cMemBlock& tag)
{
    mOrigin = cDecoderTagBlock(tag).GetRecord()->time;
    // mDecoded is left alone here: samples that the last finish tag counted as surplus still count
    // towards the new chunk.
    mElapsed = 0;
    ResetCodec();
    SendData(tag);
}

bool cSoundUnpack::ValidFormat(const TSoundData& head, int64_t codedBytes) const
{
    // The zero checks protect the divisions by rate and frame size further on, and the upper
    // limits bound the buffer sizes computed from them.
    if (head.sampleRate == 0 || head.sampleRate > kMaxRate || head.bytesPerSample == 0 ||
        head.bytesPerSample > kMaxBytesPerSample || head.channels == 0 || head.channels > kMaxChannels) {
        Log(QString("sound block at %1 dropped: sample rate %2, %3 bytes per sample, %4 channels")
                .arg(head.time)
                .arg(head.sampleRate)
                .arg(head.bytesPerSample)
                .arg(head.channels));
        return false;
    }
    if (codedBytes < 0 || codedBytes > kMaxCodedBytes) {
        Log(QString("sound block at %1 dropped: %2 coded bytes").arg(head.time).arg(codedBytes));
        return false;
    }
    return true;
}

bool cSoundUnpack::DoDecompress(const cMemBlock& block)
{
    if (block.GetSize() < sizeof(TSoundData))
        return false;
    const cCodedSoundBlock coded(block);
    const TSoundData head = *coded.GetRecord();
    const int64_t codedBytes = coded.GetExtraSize();
    if (!ValidFormat(head, codedBytes))
        return false;
    const std::span<const uint8_t> bytes(coded.GetExtra(), size_t(codedBytes));

    // Without a start tag the first block's time becomes the origin. As that time is the block's
    // end, its start falls at or before the origin and no silence is put in front.
    if (mOrigin == 0)
        mOrigin = head.time;
    const int64_t rate = head.sampleRate;
    const int64_t frameBytes = int64_t(head.bytesPerSample) * head.channels;
    // A block of exactly two coded bytes holds a count of silent samples instead of sound: bytes
    // 0x40 0x1F mean 8000.
    const bool silence = codedBytes == 2;
    const int64_t timed = silence ? silenceLength(bytes) : TimedSampleCount(codedBytes);

    // The block's time marks the end of its samples.
    const int64_t start = msBetween(head.time, mOrigin) - timed * 1000 / rate;
    // Stored before unpacking because the PCM decoder reads the sample size and channels from
    // here, and the finish tag needs the format for its silence.
    mRate = int32_t(head.sampleRate);
    mBytesPerSample = int32_t(head.bytesPerSample);
    mChannels = int32_t(head.channels);
    mFlagsValue = int32_t(head.value5);

    // At 8000 a second, with 8000 samples decoded, 1000 ms are covered. An 800-sample block ending
    // at 1600 ms starts at 1500, so the gap is 500 ms or 4000 samples. A block that starts earlier
    // than the covered time gets no gap and is simply appended.
    const int64_t produced = mDecoded * 1000 / rate;
    int64_t gap = start > produced ? (start - produced) * rate / 1000 : 0;
    const int64_t maxGap = rate * kMaxSilenceMs / 1000;
    if (gap > maxGap) {
        Log(QString("a gap of %1 samples before the block at %2 cut to %3")
                .arg(gap)
                .arg(head.time)
                .arg(maxGap));
        gap = maxGap;
    }
    // This can differ from the count used for timing: 1600 bytes of 16-bit stereo PCM are timed as
    // 800 samples but unpack to 400 frames.
    const int64_t own = silence ? timed : UnpackedSampleCount(codedBytes, frameBytes);
    const int64_t total = gap + own;

    // Room for three seconds of the format, and for this block with its gap; ADPCM writes two
    // bytes per sample whatever the announced size.
    const int64_t need = std::max({rate * frameBytes * 3, total * frameBytes, gap * frameBytes + own * 2});
    if (int64_t(mBuffer.size()) < need)
        mBuffer.resize(size_t(need), 0);
    // The buffer is reused from block to block, so the gap must be cleared each time or old sound
    // would be heard in it.
    std::memset(mBuffer.data(), 0, size_t(gap * frameBytes));
    // Taken only after the resize above, which may move the buffer.
    uint8_t* blockStart = mBuffer.data() + gap * frameBytes;
    if (silence)
        std::memset(blockStart, 0, size_t(own * frameBytes));
    else
        Unpack(bytes, blockStart, own);

    mDecoded += total;
    if (total == 0)
        return false;

    TSoundData outHead = head;
    outHead.reserved = 0;
    // The incoming time marks the end of the samples, the outgoing one their beginning. It is
    // built from what has been sent since the origin, so blocks follow one another even when the
    // input times overlap.
    outHead.time = mOrigin + mElapsed;
    const cSoundBlock out(outHead, mBuffer.data(), uint32_t(total * frameBytes));
    mElapsed += uint64_t(total * 1000 / rate);
    Release(out);
    return true;
}

void cSoundUnpack::OnFinishTag(const cMemBlock& tag)
{
    const uint64_t time = cDecoderTagBlock(tag).GetRecord()->time;
    // Without an origin (no start tag and no block yet) the chunk's length is unknown: counting
    // from time 0 would ask for centuries of silence.
    if (mOrigin != 0 && mRate > 0 && mBytesPerSample > 0 && mChannels > 0) {
        const int64_t expected = ExpectedSamples(time);
        // With 24000 samples expected and 23200 decoded, 800 silent samples are added, stamped
        // 2900 ms after the origin at 8000 a second. The fill is capped in the same way as a gap
        // before a block.
        if (mDecoded < expected) {
            const int64_t rate = mRate;
            const int64_t frameBytes = int64_t(mBytesPerSample) * mChannels;
            const int64_t samples = std::min(expected - mDecoded, rate * kMaxSilenceMs / 1000);
            TSoundData head;
            head.sampleRate = uint32_t(mRate);
            head.bytesPerSample = uint32_t(mBytesPerSample);
            head.channels = uint32_t(mChannels);
            head.value5 = uint32_t(mFlagsValue);
            head.time = mOrigin + uint64_t(mDecoded * 1000 / rate);
            const int64_t bytes = samples * frameBytes;
            if (int64_t(mBuffer.size()) < bytes)
                mBuffer.resize(size_t(bytes), 0);
            std::memset(mBuffer.data(), 0, size_t(bytes));
            Release(cSoundBlock(head, mBuffer.data(), uint32_t(bytes)));
            mDecoded = 0;
        } else {
            // The surplus is carried over: 24300 decoded against 24000 leaves 300, which reduce
            // the silence added in the next chunk. A decoder that drops large surpluses starts
            // again from zero once the carry passes the limit.
            mDecoded -= expected;
            if (DropsLargeSurplus() && mDecoded > kMaxCarriedSamples)
                mDecoded = 0;
        }
    }
    // Must come after the closing silence has been stored and before the tag goes out, so that the
    // whole chunk's sound arrives ahead of its end.
    if (mGrouping)
        SendStoredData();
    PassTag(tag, time);
}

void cSoundUnpack::PassTag(const cMemBlock& tag, uint64_t time)
{
    // A chunk never ends before its sound.
    const uint64_t soundEnd = mOrigin + mElapsed;
    if (time >= soundEnd) {
        SendData(tag);
        return;
    }
    // The incoming tag stays as it is; a copy carries the later time. Sound lasting 3050 ms under
    // a tag at 3000 ms moves the finish to 3050.
    TStreamTag copy = *cDecoderTagBlock(tag).GetRecord();
    copy.time = soundEnd;
    SendData(cDecoderTagBlock(&copy, 0, tag.GetType()));
}

void cSoundUnpack::Release(const cSoundBlock& block)
{
    if (!mGrouping) {
        SendData(block);
        return;
    }
    mStored.push_back(block);
    const TSoundData& head = *block.GetRecord();
    const int64_t frameBytes = int64_t(head.bytesPerSample) * head.channels;
    // Each block's length is rounded down to whole milliseconds. The test above keeps a zero frame
    // size or rate out of the divisions.
    if (frameBytes > 0 && head.sampleRate > 0)
        mStoredMs += block.GetExtraSize() / frameBytes * 1000 / head.sampleRate;
    // A chunk whose finish tag does not come must not hold its sound for ever.
    if (mStoredMs > kMaxStoredMs) {
        Log(QString("%1 ms of sound held without a finish tag: sent").arg(mStoredMs));
        SendStoredData();
    }
}

uint32_t cSoundUnpack::CalcGroupSize(std::span<const cSoundBlock> group)
{
    uint32_t size = 0;
    // A negative size counts as nothing, exactly as in the copying loop of SendGroup; the two must
    // agree or the copy would not fit the block allocated from this sum.
    for (const cSoundBlock& b : group)
        size += uint32_t(std::max(b.GetExtraSize(), 0));
    return size;
}

void cSoundUnpack::SendGroup(std::span<const cSoundBlock> group)
{
    if (group.empty())
        return;
    // The joined block takes its time and format from the first one of the group, and the contents
    // follow in stored order.
    cSoundBlock out(nullptr, int(CalcGroupSize(group)));
    *out.GetWritableRecord() = *group.front().GetRecord();
    uint8_t* at = out.GetWritableExtra();
    for (const cSoundBlock& b : group) {
        const size_t n = size_t(std::max(b.GetExtraSize(), 0));
        std::memcpy(at, b.GetExtra(), n);
        at += n;
    }
    SendData(out);
}

void cSoundUnpack::SendStoredData()
{
    const size_t stored = mStored.size();
    if (stored == 0)
        return;
    // This gives at most three groups: 7 blocks go out as 3, 3 and 1, and 3 blocks as 2 and 1. The
    // added one also keeps the loop's stride above zero.
    const size_t perGroup = stored / 3 + 1;
    const std::span<const cSoundBlock> all(mStored);
    for (size_t first = 0; first < stored; first += perGroup)
        SendGroup(all.subspan(first, std::min(perGroup, stored - first)));
    // Cleared only after the last group is sent, because the spans above look directly into this
    // vector.
    mStored.clear();
    mStoredMs = 0;
}
