#include "platform/d3d9/pixelprograms.h"

#include <algorithm>
#include <cmath>

namespace d3d9sw {
namespace {

Rgba deinterlace(const PixelPlane& texture, float u, float v, const float* c0)
{
    const float row = c0 && c0[1] != 0 ? 1.0f / c0[1] : 0.0f;
    const Rgba mid = sampleBilinear(texture, u, v);
    const Rgba up = sampleBilinear(texture, u, v - row);
    const Rgba down = sampleBilinear(texture, u, v + row);
    return {(2 * mid.r + up.r + down.r) / 4, (2 * mid.g + up.g + down.g) / 4, (2 * mid.b + up.b + down.b) / 4,
            (2 * mid.a + up.a + down.a) / 4};
}

Rgba gradientDots(const PixelPlane& texture, float u, float v, const float* c0)
{
    const float width = c0 ? c0[0] : 0.0f;
    const float height = c0 ? c0[1] : 0.0f;
    const float k = std::min(1 - 2 * std::abs(0.5f - v), 1 - 2 * std::abs(0.5f - u));
    // HLSL's fmod keeps the sign of its first operand, as std::fmod does.
    if (std::fmod(height * v, 2.0f) > 1 && std::fmod(width * u, 2.0f) < 1) {
        const Rgba t = sampleBilinear(texture, u, v);
        return {t.r * k, t.g * k, t.b * k, t.a};
    }
    return {0, 0, 0, 0};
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
