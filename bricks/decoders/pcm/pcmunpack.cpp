/*
 * Copies PCM sound unchanged into the place that the base class has prepared for it.
 */
#include "bricks/decoders/pcm/pcmunpack.h"

#include <cstring>

CPcmUnpack::CPcmUnpack() : cSoundUnpack("PcmUnpack", mk::kFormatPcm) {}

CPcmUnpack::~CPcmUnpack() = default;

void CPcmUnpack::Unpack(std::span<const uint8_t> coded, uint8_t* out, int64_t samples)
{
    const int64_t frameBytes = int64_t(mBytesPerSample) * mChannels;
    if (samples <= 0)
        return;
    // Only whole frames are copied: 10 bytes of 4-byte frames give 2 frames, 8 bytes.
    std::memcpy(out, coded.data(), size_t(samples * frameBytes));
}
