/*
 * Decodes IMA ADPCM one nibble at a time. Each nibble moves the predictor by a fraction of the
 * current step and then picks the next step, so nibbles must be decoded in order with the same
 * state, across block borders too.
 */
#include "bricks/decoders/adpcm/imaadpcm.h"

#include <algorithm>

namespace {

constexpr int16_t kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Bit 8 is only the sign, so both halves are equal. Magnitudes 0 to 3 shrink the step by one
// place, 4 to 7 enlarge it by 2 to 8.
constexpr int8_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

} // namespace

int16_t DecodeAdpcmNibble(TImaAdpcmState& state, uint8_t nibble)
{
    // The index is limited here as well, since the caller owns the state and could pass one beyond
    // the table.
    const int step = kStepTable[std::min<int>(state.stepIndex, 88)];
    // From a zero state the step is 7, and nibble 7 gives 0 + 7 + 3 + 1 = 11: the predictor
    // becomes 11 and the step index 8.
    int difference = step >> 3;
    if (nibble & 4)
        difference += step;
    if (nibble & 2)
        difference += step >> 1;
    if (nibble & 1)
        difference += step >> 2;
    const int predictor = nibble & 8 ? state.predictor - difference : state.predictor + difference;
    // The sum is formed as int and clamped before narrowing, so a loud passage saturates instead
    // of wrapping round.
    state.predictor = int16_t(std::clamp(predictor, -32767, 32767));
    state.stepIndex = uint8_t(std::clamp(state.stepIndex + kIndexTable[nibble & 15], 0, 88));
    return state.predictor;
}

int DecodeAdpcmBlock(TImaAdpcmState& state, std::span<const uint8_t> coded, std::span<int16_t> samples)
{
    // Only whole bytes are decoded: room for 5 samples takes 2 bytes and leaves the fifth sample
    // untouched.
    const size_t bytes = std::min(coded.size(), samples.size() / 2);
    int16_t* out = samples.data();
    for (size_t i = 0; i < bytes; ++i) {
        const uint8_t byte = coded[i];
        *out++ = DecodeAdpcmNibble(state, byte >> 4);
        *out++ = DecodeAdpcmNibble(state, byte & 15);
    }
    return int(bytes * 2);
}
