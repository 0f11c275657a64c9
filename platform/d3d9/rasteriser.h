#pragma once

// The software rasteriser behind the device: pre-transformed triangles with Direct3D 9's pixel
// centres (a pixel is covered when its integer centre lies inside the triangle, ties going to
// top and left edges), bilinear or point sampling with wrap addressing, the texture stage's
// alpha modulation by the texture factor, a built-in pixel program in place of the stage, and
// source-alpha blending.

#include <cstdint>

namespace d3d9sw {

struct Vertex
{
    float x, y, z, rhw, u, v;
};
static_assert(sizeof(Vertex) == 24, "XYZRHW|TEX1 vertices are six floats");

// 32-bit pixels, alpha in the top byte; rows `pitch` pixels apart.
struct PixelPlane
{
    uint32_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    bool hasAlpha = true; // false: the top byte reads as 255
};

struct Rgba
{
    float r, g, b, a; // 0..1
};

// Samples `plane` at texture coordinates (u, v) with wrap addressing.
Rgba sampleBilinear(const PixelPlane& plane, float u, float v);
// The same as a 32-bit pixel, alpha in the top byte.
uint32_t sampleBilinearPixel(const PixelPlane& plane, float u, float v);

// A pixel program: the colour of a pixel at texture coordinates (u, v), as a 32-bit pixel.
using PixelProgram = uint32_t (*)(const PixelPlane& texture, float u, float v, const float* c0);

struct DrawState
{
    const PixelPlane* texture = nullptr; // null samples opaque black
    bool bilinear = true;
    PixelProgram program = nullptr;      // replaces the texture stage when set
    const float* constants = nullptr;    // c0 of the program
    bool blend = false;                  // source alpha over inverse source alpha
    bool modulateAlphaByFactor = true;   // the stage's alpha: texture alpha x texture-factor alpha
    uint8_t factorAlpha = 255;
    bool cullCounterClockwise = true;
};

// Draws `count` triangles of `vertices` (three each) into `target`, whose top byte is kept at 255.
void drawTriangles(const PixelPlane& target, const Vertex* vertices, int count, const DrawState& state);

} // namespace d3d9sw
