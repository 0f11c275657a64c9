#pragma once

#include <cstdint>
#include <span>

// IMA ADPCM as the recorders code their sound: two samples per byte, the high nibble first, the
// published 89-entry step table and 16-entry index table. The predictor is kept within
// -32767 ... 32767, and the state runs on from block to block until a chunk start zeroes it.
struct TImaAdpcmState
{
    int16_t predictor = 0;
    uint8_t stepIndex = 0;
};

// One sample from one nibble; moves the state on.
int16_t DecodeAdpcmNibble(TImaAdpcmState& state, uint8_t nibble);

// Decodes the coded bytes into `samples`, which must hold twice as many samples as there are
// bytes (bytes that do not fit are left undecoded). Returns the number of samples written: twice
// the byte count when the room sufficed.
int DecodeAdpcmBlock(TImaAdpcmState& state, std::span<const uint8_t> coded, std::span<int16_t> samples);
