/*
 * Turns 16-bit samples into IMA ADPCM nibbles and back. The encoder picks a nibble from the
 * distance between sample and predictor, then runs the decoder on it, so both sides go through the
 * same states. The caller owns that state and decides when it starts afresh.
 */
#include "tools/vrc3gen/adpcm.h"

#include <algorithm>

namespace {

constexpr int kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

uint8_t chooseNibble(const TImaState& s, int sample)
{
    int delta = sample - s.predictor;
    uint8_t nibble = 0;
    if (delta < 0) {
        nibble = 8;
        delta = -delta;
    }
    int step = kStepTable[s.stepIndex];
    if (delta >= step) {
        nibble |= 4;
        delta -= step;
    }
    // Each bit is worth half the one before. With step 7 and delta 9, bit 4 leaves 2, step 3 does
    // not fit and step 1 does, so the nibble is 5.
    step >>= 1;
    if (delta >= step) {
        nibble |= 2;
        delta -= step;
    }
    step >>= 1;
    if (delta >= step)
        nibble |= 1;
    return nibble;
}

} // namespace

int16_t imaDecodeNibble(TImaState& s, uint8_t nibble)
{
    const int step = kStepTable[s.stepIndex];
    // Shifts, not a multiplication, fix the rounding: nibble 5 at step 7 gives 0 + 7 + 1 = 8.
    int diff = step >> 3;
    if (nibble & 4)
        diff += step;
    if (nibble & 2)
        diff += step >> 1;
    if (nibble & 1)
        diff += step >> 2;
    s.predictor = std::clamp(nibble & 8 ? s.predictor - diff : s.predictor + diff, -32767, 32767);
    s.stepIndex = std::clamp(s.stepIndex + kIndexTable[nibble & 15], 0, 88);
    return int16_t(s.predictor);
}

QByteArray imaEncode(TImaState& state, std::span<const int16_t> samples)
{
    QByteArray out;
    out.reserve(qsizetype((samples.size() + 1) / 2));
    for (size_t i = 0; i < samples.size(); i += 2) {
        const uint8_t high = chooseNibble(state, samples[i]);
        imaDecodeNibble(state, high);
        // Chosen only after the first nibble is decoded, since that moved the predictor and the
        // step.
        const uint8_t low = chooseNibble(state, i + 1 < samples.size() ? samples[i + 1] : 0);
        imaDecodeNibble(state, low);
        out.append(char(high << 4 | low));
    }
    return out;
}
