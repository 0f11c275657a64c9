#pragma once

#include "platform/d3d9/rasteriser.h"

#include <cstdint>

// The compiled form of the built-in pixel programs: a version token, the program's number, the
// end token.
namespace d3d9sw {

enum class ProgramId : uint32_t { None = 0, Deinterlace = 1, GradientDots = 2 };

inline constexpr uint32_t kPixelShader20Token = 0xffff0200u;
inline constexpr uint32_t kEndToken = 0x0000ffffu;

// The program of a compiled token stream, or null when the stream is not one of ours.
PixelProgram programOf(const uint32_t* tokens);

} // namespace d3d9sw
