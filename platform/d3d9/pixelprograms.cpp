#include "platform/d3d9/pixelprograms.h"

#include "platform/d3d9/sampling.h"

#include <algorithm>
#include <cmath>

namespace d3d9sw {
namespace {

uint32_t deinterlace(const PixelPlane& texture, float u, float v, const float* c0)
{
    if (!texture.bits || texture.width <= 0 || texture.height <= 0)
        return 0xff000000u;
    const float row = c0 && c0[1] != 0 ? 1.0f / c0[1] : 0.0f;
    // The three samples share their columns.
    const Taps x = tapsOf(u, texture.width);
    auto sample = [&](float at) {
        const Taps y = tapsOf(at, texture.height);
        return lerpPacked(sampleRow(texture, x, y.first), sampleRow(texture, x, y.second), y.weight);
    };
    const uint32_t mid = sample(v);
    const uint32_t up = sample(v - row);
    const uint32_t down = sample(v + row);
    // (2 x mid + up + down) / 4 on two channels at a time; each lane stays below 1024.
    const uint32_t m = 0x00ff00ffu;
    const uint32_t rb = ((2 * (mid & m) + (up & m) + (down & m) + 0x00020002u) >> 2) & m;
    const uint32_t ag = ((2 * ((mid >> 8) & m) + ((up >> 8) & m) + ((down >> 8) & m) + 0x00020002u) >> 2) & m;
    return rb | ag << 8;
}

uint32_t gradientDots(const PixelPlane& texture, float u, float v, const float* c0)
{
    const float width = c0 ? c0[0] : 0.0f;
    const float height = c0 ? c0[1] : 0.0f;
    // HLSL's fmod keeps the sign of its first operand, as std::fmod does.
    if (!(std::fmod(height * v, 2.0f) > 1 && std::fmod(width * u, 2.0f) < 1))
        return 0;
    const float k = std::clamp(std::min(1 - 2 * std::abs(0.5f - v), 1 - 2 * std::abs(0.5f - u)), 0.0f, 1.0f);
    const uint32_t t = sampleBilinearPixel(texture, u, v);
    const auto scaled = [k](uint32_t c) { return uint32_t(float(c & 0xff) * k + 0.5f); };
    return (t & 0xff000000u) | scaled(t >> 16) << 16 | scaled(t >> 8) << 8 | scaled(t);
}

} // namespace

PixelProgram programOf(const uint32_t* tokens)
{
    // Read no further than a token that says the stream is not ours.
    if (!tokens || tokens[0] != kPixelShader20Token)
        return nullptr;
    PixelProgram program = nullptr;
    switch (ProgramId(tokens[1])) {
    case ProgramId::Deinterlace:
        program = deinterlace;
        break;
    case ProgramId::GradientDots:
        program = gradientDots;
        break;
    case ProgramId::None:
        return nullptr;
    }
    return program && tokens[2] == kEndToken ? program : nullptr;
}

} // namespace d3d9sw
