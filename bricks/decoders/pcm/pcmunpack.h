#pragma once

#include "bricks/decoders/sound/soundunpack.h"

// The PCM sound decoder brick: "SCDA" blocks of format "pcm " passed through as "SRaw", with the
// silence and timing of the ADPCM decoder.
class CPcmUnpack : public cSoundUnpack
{
public:
    CPcmUnpack();
    ~CPcmUnpack() override;

protected:
    int64_t TimedSampleCount(int64_t codedBytes) const override { return codedBytes / 2; }
    int64_t UnpackedSampleCount(int64_t codedBytes, int64_t frameBytes) const override
    {
        return codedBytes / frameBytes;
    }
    void Unpack(std::span<const uint8_t> coded, uint8_t* out, int64_t samples) override;
    // A chunk is 3000 ms whatever its finish tag says.
    int64_t ExpectedSamples(uint64_t) const override { return int64_t(mRate) * 3; }
    bool DropsLargeSurplus() const override { return false; }
};
