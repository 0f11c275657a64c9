#pragma once

// Texel fetches and the bilinear filter with wrap addressing, shared by the rasteriser and the
// pixel programs. Pixels are 32-bit words, alpha in the top byte; channels are blended two at a
// time in one word.

#include "platform/d3d9/rasteriser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace d3d9sw {

inline int wrapIndex(int i, int n)
{
    i %= n;
    return i < 0 ? i + n : i;
}

inline uint32_t texelAt(const PixelPlane& p, int x, int y)
{
    const uint32_t t = p.bits[size_t(y) * size_t(p.pitch) + size_t(x)];
    return p.hasAlpha ? t : (t | 0xff000000u);
}

// floor for coordinates well inside the int range, without a library call.
inline float fastFloor(float f)
{
    if (!(f > -1e9f && f < 1e9f))
        return std::floor(f);
    const float t = float(int(f));
    return t > f ? t - 1.0f : t;
}

// Texel index of a coordinate that may lie anywhere: wrapped into 0..n-1.
inline int wrapFloor(float f, int n)
{
    const float fl = fastFloor(f);
    if (fl >= 0 && fl < float(n))
        return int(fl);
    return wrapIndex(int(std::fmod(fl, float(n))), n);
}

// Two channels at once: (a * (256 - w) + b * w) / 256 of the bytes 0 and 2 of each word.
inline uint32_t lerpPacked(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t rb = (((a & 0x00ff00ffu) * (256 - w) + (b & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
    const uint32_t ag = ((((a >> 8) & 0x00ff00ffu) * (256 - w) + ((b >> 8) & 0x00ff00ffu) * w)) & 0xff00ff00u;
    return rb | ag;
}

// The two texels a bilinear filter takes along one axis of n texels, and the second one's
// weight in 1/256, for texture coordinate t.
struct Taps
{
    int first;
    int second;
    uint32_t weight;
};

inline Taps tapsOf(float t, int n)
{
    const float f = t * float(n) - 0.5f;
    const float fl = fastFloor(f);
    Taps taps;
    taps.weight = uint32_t((f - fl) * 256.0f + 0.5f);
    taps.first = fl >= 0 && fl < float(n) ? int(fl) : wrapFloor(f, n);
    taps.second = taps.first + 1 == n ? 0 : taps.first + 1;
    return taps;
}

// One row of a bilinear sample: the two columns blended.
inline uint32_t sampleRow(const PixelPlane& p, const Taps& x, int y)
{
    return lerpPacked(texelAt(p, x.first, y), texelAt(p, x.second, y), x.weight);
}

// Bilinear sample as four 8-bit channels in ARGB order, weights in 1/256.
inline uint32_t sampleBilinear8(const PixelPlane& p, float u, float v)
{
    const Taps x = tapsOf(u, p.width);
    const Taps y = tapsOf(v, p.height);
    return lerpPacked(sampleRow(p, x, y.first), sampleRow(p, x, y.second), y.weight);
}

} // namespace d3d9sw
