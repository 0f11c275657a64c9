#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

// IMA ADPCM as the recorders code it: two samples per byte, the high nibble first, the predictor
// kept within -32767 ... 32767, the state carried from block to block and zeroed at each chunk.
struct TImaState
{
    int predictor = 0;
    int stepIndex = 0;
};

// Reconstructs one sample from a nibble and moves the state on, exactly as the decoders do.
int16_t imaDecodeNibble(TImaState& state, uint8_t nibble);

// Codes the samples (an even count; an odd last sample is coded with a 0 companion) and moves the
// state on. The state after coding equals the decoder's state after decoding the same bytes.
QByteArray imaEncode(TImaState& state, std::span<const int16_t> samples);
