/*
 * Turns recorded sound blocks into single-channel frames, makes them contiguous and releases them
 * in step with a clock. A block goes through toFrame, then through the continuity keeper, which
 * trims overlaps and fills short holes with silence, and what that returns is queued in the pacer
 * until its time comes. The keeper remembers where the sound it sent ends, so blocks have to pass
 * through it in the order they are to be heard. After a jump the keeper needs a restart and the
 * pacer a clear, or old sound would mix with the new.
 */
#include "viewer/engine/sounddata.h"

#include "bricks/messages/catalogue/blocks.h"

#include <algorithm>

namespace sounddata {

namespace {

AudioFrame refuse(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return {};
}

// Unsigned 8-bit samples rest at the middle of their range, so zero bytes would be full deflection
// there, not silence.
char silenceByte(int format)
{
    return format == AudioFrame::Unsigned8 ? char(0x80) : char(0);
}

} // namespace

// Rate, sample width and channel count are checked before they serve as divisor or factor. A
// trailing piece shorter than one sample of all channels is dropped by the integer division.
AudioFrame toFrame(const TSoundData& head, QByteArrayView samples, QString* error)
{
    if (head.sampleRate == 0 || head.sampleRate > kMaxRate)
        return refuse(
            error,
            QStringLiteral("sound block at %1 with sample rate %2").arg(head.time).arg(head.sampleRate));
    if (head.bytesPerSample != 1 && head.bytesPerSample != 2)
        return refuse(error, QStringLiteral("sound block at %1 with %2 bytes per sample")
                                 .arg(head.time)
                                 .arg(head.bytesPerSample));
    if (head.channels == 0 || head.channels > kMaxChannels)
        return refuse(error,
                      QStringLiteral("sound block at %1 with %2 channels").arg(head.time).arg(head.channels));
    const int64_t frameBytes = int64_t(head.bytesPerSample) * head.channels;
    const int64_t count = int64_t(samples.size()) / frameBytes;
    const int64_t maxCount = int64_t(head.sampleRate) * kMaxBlockMs / 1000;
    if (count > maxCount)
        return refuse(error, QStringLiteral("sound block at %1 of %2 samples (at most %3)")
                                 .arg(head.time)
                                 .arg(count)
                                 .arg(maxCount));

    AudioFrame f;
    f.rate = int(head.sampleRate);
    f.format = head.bytesPerSample == 2 ? AudioFrame::Signed16 : AudioFrame::Unsigned8;
    if (head.channels == 1) {
        f.data = QByteArray(samples.data(), qsizetype(count * frameBytes));
        return f;
    }
    // Only the first channel is kept. For 16-bit stereo frameBytes is 4 and bps is 2, so bytes
    // 0-1, 4-5, 8-9 and so on are copied.
    const qsizetype bps = qsizetype(head.bytesPerSample);
    f.data.resize(qsizetype(count) * bps);
    char* out = f.data.data();
    for (int64_t i = 0; i < count; ++i)
        std::copy_n(samples.data() + i * frameBytes, bps, out + i * bps);
    return f;
}

AudioFrame toFrame(const cMemBlock& block, QString* error)
{
    if (block.GetSize() < sizeof(TSoundData))
        return refuse(error, QStringLiteral("sound block of %1 bytes has no head").arg(block.GetSize()));
    const cSoundBlock sound(block);
    return toFrame(
        *sound.GetRecord(),
        QByteArrayView(reinterpret_cast<const char*>(sound.GetExtra()), qsizetype(sound.GetExtraSize())),
        error);
}

uint64_t blockTime(const cMemBlock& block)
{
    const TSoundData* head = payloadOf<TSoundData>(block);
    return head ? head->time : 0;
}

// The 0 for a frame without sound is what sampleCount tests before it divides.
int sampleBytes(const AudioFrame& frame)
{
    if (!frame.hasSound())
        return 0;
    return frame.format == AudioFrame::Signed16 ? 2 : 1;
}

int64_t sampleCount(const AudioFrame& frame)
{
    const int b = sampleBytes(frame);
    return b > 0 ? frame.data.size() / b : 0;
}

// Rounds down to whole milliseconds: 100 samples at 8000 Hz last 12.5 ms and count as 12.
int64_t durationMs(const AudioFrame& frame)
{
    return frame.hasSound() ? sampleCount(frame) * 1000 / frame.rate : 0;
}

// ---- cSoundContinuity

void cSoundContinuity::restart(int64_t fromMs)
{
    mStarted = false;
    mFloorMs = fromMs;
    mRate = -1;
    mFormat = AudioFrame::NoSound;
    mAnchorMs = 0;
    mSamples = 0;
    mEndMs = 0;
}

// Every frame handed out goes through here, because take works out the end of the sent sound from
// this sample count.
cSoundContinuity::sOut cSoundContinuity::send(int64_t timeMs, AudioFrame frame, bool fresh)
{
    mSamples += sampleCount(frame);
    return sOut{timeMs, std::move(frame), fresh};
}

// Starts a new run anchored at this block. Sound before the floor is cut: with the floor at 1000,
// a 50 ms block at 980 and 8000 Hz loses 160 samples and goes out at 1000 with 30 ms left.
std::optional<cSoundContinuity::sOut> cSoundContinuity::begin(int64_t timeMs, const AudioFrame& frame)
{
    const int64_t blockEnd = timeMs + durationMs(frame);
    AudioFrame f = frame;
    int64_t at = timeMs;
    if (mFloorMs != kNoFloor && timeMs < mFloorMs) {
        if (blockEnd <= mFloorMs)
            return std::nullopt;
        const int64_t cut = (mFloorMs - timeMs) * frame.rate / 1000;
        f.data.remove(0, qsizetype(cut * sampleBytes(frame)));
        at = mFloorMs;
    }
    mStarted = true;
    // The floor applies only to the first run after a restart; later runs begin uncut.
    mFloorMs = kNoFloor;
    mRate = frame.rate;
    mFormat = frame.format;
    mAnchorMs = at;
    mSamples = 0;
    mEndMs = blockEnd;
    return send(at, std::move(f), true);
}

std::optional<cSoundContinuity::sOut> cSoundContinuity::take(int64_t timeMs, const AudioFrame& frame)
{
    if (!frame.hasSound() || frame.data.isEmpty())
        return std::nullopt;
    // Samples of another rate or format cannot be counted on the old anchor, so such a block opens
    // a new run.
    if (!mStarted || frame.rate != mRate || frame.format != mFormat)
        return begin(timeMs, frame);

    // Two views of where the sound sent ends: by the samples counted (exact across chunk ends,
    // where the decoders fill each chunk to its full length) and by the blocks' own times (which
    // the decoders truncate block by block within a chunk). A block near either continues it.
    const int64_t bySamples = mAnchorMs + mSamples * 1000 / mRate;
    const int64_t lo = std::min(bySamples, mEndMs) - kToleranceMs;
    const int64_t hi = std::max(bySamples, mEndMs) + kToleranceMs;
    const int64_t blockEnd = timeMs + durationMs(frame);
    const int bytes = sampleBytes(frame);

    if (timeMs >= lo && timeMs <= hi) {
        mEndMs = blockEnd;
        return send(timeMs, frame, false);
    }
    if (timeMs < lo) {
        // Sound already sent: keep only what lies beyond it.
        if (blockEnd <= mEndMs)
            return std::nullopt;
        // With sound sent up to 1040, an overlapping block at 1000 and 8000 Hz loses 40 ms, or 320
        // samples, and goes out stamped 1040.
        const int64_t cut = (mEndMs - timeMs) * frame.rate / 1000;
        if (cut >= sampleCount(frame))
            return std::nullopt;
        AudioFrame f = frame;
        f.data.remove(0, qsizetype(cut * bytes));
        const int64_t at = mEndMs;
        mEndMs = blockEnd;
        return send(at, std::move(f), false);
    }
    // Measured from the later of the two ends, so the silence does not overlap sound already sent.
    // A hole too long to fill starts a new run, marked fresh.
    const int64_t hole = timeMs - std::max(bySamples, mEndMs);
    if (hole > kMaxFillMs)
        return begin(timeMs, frame);
    // A 30 ms hole at 8000 Hz takes 240 samples, 480 bytes in 16 bits. Silence and block leave as
    // one frame stamped where the hole starts.
    const int64_t fill = hole * frame.rate / 1000;
    AudioFrame f;
    f.rate = frame.rate;
    f.format = frame.format;
    f.data = QByteArray(qsizetype(fill * bytes), silenceByte(frame.format));
    f.data.append(frame.data.left(frame.data.size() / bytes * bytes));
    mEndMs = blockEnd;
    return send(timeMs - hole, std::move(f), false);
}

// ---- cSoundPacer

void cSoundPacer::push(const cSoundContinuity::sOut& sound)
{
    if (!sound.frame.hasSound() || sound.frame.data.isEmpty())
        return;
    mHeld.push_back({sound.timeMs, sound.frame});
    mHeldMs += durationMs(sound.frame);
    // The oldest sound goes first when too much is held, but the newest frame stays even if it
    // alone exceeds the limit.
    while (mHeldMs > kMaxHeldMs && mHeld.size() > 1) {
        mHeldMs -= durationMs(mHeld.front().frame);
        mHeld.erase(mHeld.begin());
    }
}

// Joins the frames the clock has reached into one. The scan stops at the first frame still ahead,
// so it relies on frames being pushed in time order.
std::optional<AudioFrame> cSoundPacer::due(int64_t clockMs)
{
    const int64_t lateBound = clockMs - kMaxLateMs;
    std::optional<AudioFrame> out;
    size_t taken = 0;
    for (; taken < mHeld.size() && mHeld[taken].timeMs <= clockMs; ++taken) {
        const sHeld& h = mHeld[taken];
        // One frame can carry only one rate and format; the differing one stays held, and counted,
        // for the next call.
        if (out && (h.frame.rate != out->rate || h.frame.format != out->format))
            break;
        mHeldMs -= durationMs(h.frame);
        const int64_t end = h.timeMs + durationMs(h.frame);
        if (end <= lateBound)
            continue;
        QByteArray bytes = h.frame.data;
        // With the bound at 4900, a frame from 4880 to 4920 at 8000 Hz loses its first 20 ms, 160
        // samples.
        if (h.timeMs < lateBound)
            bytes.remove(0, qsizetype((lateBound - h.timeMs) * h.frame.rate / 1000 * sampleBytes(h.frame)));
        if (!out) {
            out = AudioFrame{};
            out->rate = h.frame.rate;
            out->format = h.frame.format;
        }
        out->data.append(bytes);
    }
    // Frames skipped as too late are removed together with those joined.
    mHeld.erase(mHeld.begin(), mHeld.begin() + qsizetype(taken));
    if (mHeld.empty())
        mHeldMs = 0;
    return out;
}

void cSoundPacer::clear()
{
    mHeld.clear();
    mHeldMs = 0;
}

} // namespace sounddata
