#pragma once

#include "bricks/decoders/adpcm/imaadpcm.h"
#include "bricks/decoders/sound/soundunpack.h"

// The IMA ADPCM sound decoder brick: "SCDA" blocks of format "ima1" to "SRaw".
class CADPcmUnpack : public cSoundUnpack
{
public:
    CADPcmUnpack();
    ~CADPcmUnpack() override;

    const TImaAdpcmState& State() const { return mState; }

protected:
    void ResetCodec() override;
    int64_t TimedSampleCount(int64_t codedBytes) const override { return codedBytes * 2; }
    int64_t UnpackedSampleCount(int64_t codedBytes, int64_t) const override { return codedBytes * 2; }
    void Unpack(std::span<const uint8_t> coded, uint8_t* out, int64_t samples) override;
    int64_t ExpectedSamples(uint64_t time) const override;
    bool DropsLargeSurplus() const override { return true; }

private:
    TImaAdpcmState mState;
    std::vector<int16_t> mSamples; // decoded samples before they go to their place in the buffer
};
