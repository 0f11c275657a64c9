/*
 * Supplies the IMA ADPCM part of the sound decoder: the base class places blocks in time and calls
 * these methods to decode them, while the predictor state runs on between blocks until a start tag
 * resets it.
 */
#include "bricks/decoders/adpcm/adpcmunpack.h"

#include <cstring>

CADPcmUnpack::CADPcmUnpack() : cSoundUnpack("ADPcmUnpack", mk::kFormatIma) {}

CADPcmUnpack::~CADPcmUnpack() = default;

void CADPcmUnpack::ResetCodec()
{
    mState = {};
    mFlagsValue = 0;
    // A chunk that brings no sound block is filled with silence in this format at its finish tag;
    // a block replaces it with its own.
    mRate = 22050;
    mBytesPerSample = 2;
    mChannels = 1;
}

void CADPcmUnpack::Unpack(std::span<const uint8_t> coded, uint8_t* out, int64_t samples)
{
    if (samples <= 0)
        return;
    if (int64_t(mSamples.size()) < samples)
        mSamples.resize(size_t(samples));
    const int written = DecodeAdpcmBlock(mState, coded, std::span<int16_t>(mSamples.data(), size_t(samples)));
    // The gap before the samples need not leave them 2-byte aligned.
    std::memcpy(out, mSamples.data(), size_t(written) * sizeof(int16_t));
}

int64_t CADPcmUnpack::ExpectedSamples(uint64_t time) const
{
    // A finish 3000 ms after the origin at 8000 samples a second expects 24000 samples; one at or
    // before the origin expects none.
    const int64_t ms = SinceOrigin(time);
    return ms > 0 ? int64_t(mRate) * ms / 1000 : 0;
}
