#pragma once

#include "platform/diduda/decoderbrick.h"
#include "bricks/messages/catalogue/blocks.h"
#include "bricks/messages/container/format.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>


// What the two sound decoder bricks share: they turn a sound channel's coded blocks ("SCDA") into
// 16-bit PCM blocks ("SRaw"), keep the sound continuous by filling gaps and chunk ends with
// silence, time every output block from the chunk's start tag, and in grouping mode release a
// chunk's output as at most three larger blocks when its finish tag comes. The codec itself is
// the subclass's.
class cSoundUnpack : public CDecoderBrick
{
public:
    // Format words a coded block must keep within; a block outside them is dropped with a log line
    // (a stream without "-rate=" or "-bits=" announces 0, and a rate or size beyond these would
    // only make the working buffer absurd).
    static constexpr uint32_t kMaxRate = 192000;
    static constexpr uint32_t kMaxBytesPerSample = 4;
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr int64_t kMaxCodedBytes = 1 << 18;
    // The longest silence put before a block or at a chunk's end: one chunk. Longer holes (a
    // block far from its chunk start) are cut to this.
    static constexpr int64_t kMaxSilenceMs = vrc3::kChunkMs;
    // Grouping holds a chunk's sound (3 s) until its finish tag; beyond this much it goes at once.
    static constexpr int64_t kMaxStoredMs = 10000;
    // An ADPCM chunk's surplus beyond this many samples is not carried into the next chunk.
    static constexpr int64_t kMaxCarriedSamples = 100;

    ~cSoundUnpack() override;

    bool IsKnownInput(const TContentDescriptor& content) const override;
    void onCreate(const TBrickConfig& config) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;
    bool onCtrl(const cMemBlock& block) override;

    // Forgets the samples counted since the last finish tag.
    void DoReset();
    void DoTag(const cMemBlock& tag);
    void OnStartTag(const cMemBlock& tag);
    void OnFinishTag(const cMemBlock& tag);
    // True when a block was produced.
    bool DoDecompress(const cMemBlock& block);
    static uint32_t CalcGroupSize(std::span<const cSoundBlock> group);
    void SendGroup(std::span<const cSoundBlock> group);
    void SendStoredData();

    uint64_t Origin() const { return mOrigin; }
    uint64_t Elapsed() const { return mElapsed; }
    int64_t Decoded() const { return mDecoded; }
    bool Grouping() const { return mGrouping; }
    size_t StoredCount() const { return mStored.size(); }

protected:
    cSoundUnpack(const char* name, uint32_t inputFormat);

    // A chunk starts: the codec's own state goes back to its beginning.
    virtual void ResetCodec() {}
    // How many samples a block of this many coded bytes spans, for its timing.
    virtual int64_t TimedSampleCount(int64_t codedBytes) const = 0;
    // How many samples the block yields; frameBytes is bytes per sample times channels.
    virtual int64_t UnpackedSampleCount(int64_t codedBytes, int64_t frameBytes) const = 0;
    // Writes the block's samples (count as UnpackedSampleCount gave) at out.
    virtual void Unpack(std::span<const uint8_t> coded, uint8_t* out, int64_t samples) = 0;
    // Samples the chunk should hold when its finish tag comes at `time`.
    virtual int64_t ExpectedSamples(uint64_t time) const = 0;
    virtual bool DropsLargeSurplus() const = 0;

    void Log(const QString& line) const;
    // Milliseconds from the origin to `time`, bounded (see the .cpp); 0 or less before it.
    int64_t SinceOrigin(uint64_t time) const;

    const char* mName;
    uint32_t mInputFormat;

    uint64_t mOrigin = 0;  // ms: the chunk's start tag (or the first block without one)
    uint64_t mElapsed = 0; // ms of sound sent since the start tag
    std::vector<uint8_t> mBuffer;
    std::vector<cSoundBlock> mStored;
    int64_t mStoredMs = 0; // sound held in mStored
    int64_t mDecoded = 0;  // samples since the last finish tag, silence included
    int32_t mRate = 0;
    int32_t mBytesPerSample = 0;
    int32_t mChannels = 0;
    int32_t mFlagsValue = 0;
    bool mGrouping = false;

private:
    bool ValidFormat(const TSoundData& head, int64_t codedBytes) const;
    // Sends the block, or keeps it for the chunk's end in grouping mode.
    void Release(const cSoundBlock& block);
    void PassTag(const cMemBlock& tag, uint64_t time);
};
