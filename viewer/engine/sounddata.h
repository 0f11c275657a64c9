#pragma once

#include "platform/intake/audioframe.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

class cMemBlock;
struct TSoundData;

// Decoded sound for the audio channels: the sound decoders' PCM blocks ("SRaw") as AudioFrame,
// and the keeper that makes a sequence of blocks one continuous sound.
namespace sounddata {

// Formats a block may carry; anything else is refused rather than played as noise.
inline constexpr uint32_t kMaxRate = 192000;
inline constexpr uint32_t kMaxChannels = 8;
// The longest block taken: the decoders send at most about a chunk at a time (grouped chunks
// included), so this leaves room and still bounds what one block can allocate.
inline constexpr int64_t kMaxBlockMs = 16000;

// The block's sound as one mono frame: 16-bit samples (format Signed16) or 8-bit ones (Unsigned8);
// of several channels the first is kept. An unusable block gives a frame without sound
// (hasSound() false) and, when asked for, the reason in `error`. A trailing partial sample is
// dropped.
AudioFrame toFrame(const TSoundData& head, QByteArrayView samples, QString* error = nullptr);
// The same for a received "SRaw" block; null for a block too short to hold its head.
AudioFrame toFrame(const cMemBlock& block, QString* error = nullptr);
// The time of a received sound block (ms), 0 for one too short to hold its head.
uint64_t blockTime(const cMemBlock& block);

// Bytes of one sample of a frame's format; 0 without sound.
int sampleBytes(const AudioFrame& frame);
// Samples a frame holds.
int64_t sampleCount(const AudioFrame& frame);
// Milliseconds a frame plays (truncated, as the decoders time their blocks).
int64_t durationMs(const AudioFrame& frame);

// Turns the blocks of one sound channel, in the order they arrive, into frames that follow each
// other without repeats or gaps. Blocks are timed at their first sample. The chain may hand
// sound over twice (a chunk asked for again after a speed change, a chunk end's surplus), and
// may leave holes; so:
//   - a block that starts where the sound sent so far ends is sent as it is (within a couple of
//     milliseconds: block times are whole milliseconds);
//   - a block that overlaps the sound sent loses the overlapping part, or is dropped when it
//     lies wholly within it;
//   - a hole up to kMaxFillMs is filled with silence before the block; after a longer hole (no
//     recording) the sound starts anew at the block;
//   - a change of rate or format starts the sound anew;
//   - restart() (a seek, a change of direction, a new play) forgets the sound sent; nothing
//     before the given time is sent afterwards.
class cSoundContinuity
{
public:
    static constexpr int64_t kMaxFillMs = 1000;
    static constexpr int64_t kToleranceMs = 2;
    static constexpr int64_t kNoFloor = std::numeric_limits<int64_t>::min();

    struct sOut
    {
        int64_t timeMs = 0; // the frame's first sample
        AudioFrame frame;
        bool fresh = false; // the sound starts anew here (first block, restart, format, long hole)
    };

    void restart(int64_t fromMs = kNoFloor);
    // The frame to play for a block timed `timeMs`, or nothing when it brings no new sound.
    std::optional<sOut> take(int64_t timeMs, const AudioFrame& frame);

    bool started() const { return mStarted; }
    // Where the sound sent so far ends, on the blocks' own time line.
    int64_t endMs() const { return mEndMs; }

private:
    std::optional<sOut> begin(int64_t timeMs, const AudioFrame& frame);
    sOut send(int64_t timeMs, AudioFrame frame, bool fresh);

    bool mStarted = false;
    int64_t mFloorMs = kNoFloor;
    int mRate = -1;
    int mFormat = AudioFrame::NoSound;
    int64_t mAnchorMs = 0; // where the current run of sound started
    int64_t mSamples = 0;  // samples sent since the anchor
    int64_t mEndMs = 0;    // end of the last frame: its time plus its truncated duration
};

// Holds the continuous sound until the master clock reaches it, and hands each tick the sound
// that became due as one frame: an audio channel keeps only the newest frame it was given, so
// frames due in the same tick must go together or all but the last would be lost. Forward play
// only; the controller clears it on a seek, a change of direction or a pause.
class cSoundPacer
{
public:
    // Sound held ahead of the clock; beyond it the oldest goes (a chain far ahead of the clock).
    static constexpr int64_t kMaxHeldMs = 10000;
    // Sound that should have started playing longer ago than this is dropped rather than played
    // late (a clock that jumped ahead, a chain that fell behind).
    static constexpr int64_t kMaxLateMs = 500;

    void push(const cSoundContinuity::sOut& sound);
    // The held sound whose time the clock has reached, in one frame (a change of rate or format
    // ends it: the rest comes with the next call); nothing when none is due.
    std::optional<AudioFrame> due(int64_t clockMs);
    void clear();

    int64_t heldMs() const { return mHeldMs; }

private:
    struct sHeld
    {
        int64_t timeMs;
        AudioFrame frame;
    };
    std::vector<sHeld> mHeld; // in time order
    int64_t mHeldMs = 0;
};

} // namespace sounddata
