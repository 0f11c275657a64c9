// Coverage follows pixel centres at integer coordinates with ties to top and left edges; texture
// coordinates land on texel centres when positions are shifted by half a pixel.
#include "platform/d3d9/rasteriser.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using d3d9sw::Vertex;

struct Canvas
{
    std::vector<uint32_t> pixels;
    d3d9sw::PixelPlane plane;
    Canvas(int w, int h, uint32_t fill = 0xff000000u) : pixels(size_t(w) * h, fill)
    {
        plane = {pixels.data(), w, h, w, false};
    }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * plane.pitch + x]; }
};

// The two clockwise triangles the engine makes of a rectangle.
std::vector<Vertex> quad(float x, float y, float w, float h, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
{
    return {{x, y, 0, 1, u0, v0},     {x + w, y, 0, 1, u1, v0}, {x + w, y + h, 0, 1, u1, v1},
            {x, y, 0, 1, u0, v0},     {x + w, y + h, 0, 1, u1, v1}, {x, y + h, 0, 1, u0, v1}};
}

TEST(D3D9Rasteriser, RectanglesCoverThePixelsWhoseCentresTheyHold)
{
    struct Case
    {
        float from, to;
        int first, last;
    } cases[] = {
        {9.5f, 19.5f, 10, 19}, // the engine's shifted rectangle for pixels 10..19
        {0.0f, 10.0f, 0, 9},   // centres on the left and top edge count, on the right and bottom not
        {2.25f, 4.75f, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        Canvas canvas(24, 24);
        uint32_t white = 0xffffffffu;
        const d3d9sw::PixelPlane texture{&white, 1, 1, 1, true};
        d3d9sw::DrawState state;
        state.texture = &texture;
        const auto v = quad(c.from, c.from, c.to - c.from, c.to - c.from);
        d3d9sw::drawTriangles(canvas.plane, v.data(), 2, state);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                const bool inside = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
                ASSERT_EQ(canvas.at(x, y), inside ? 0xffffffffu : 0xff000000u) << x << "," << y;
            }
        }
    }
}

TEST(D3D9Rasteriser, ADiagonalSharedByTwoTrianglesIsDrawnOnce)
{
    // Half-transparent white over black: a pixel drawn twice would come out brighter.
    Canvas canvas(16, 16);
    uint32_t half = 0x80ffffffu;
    const d3d9sw::PixelPlane texture{&half, 1, 1, 1, true};
    d3d9sw::DrawState state;
    state.texture = &texture;
    state.blend = true;
    const auto v = quad(1.5f, 1.5f, 10, 10);
    d3d9sw::drawTriangles(canvas.plane, v.data(), 2, state);
    for (int y = 2; y <= 11; ++y)
        for (int x = 2; x <= 11; ++x)
            ASSERT_EQ(canvas.at(x, y), 0xff808080u) << x << "," << y;
}

TEST(D3D9Rasteriser, CounterClockwiseTrianglesAreCulled)
{
    Canvas canvas(8, 8);
    uint32_t white = 0xffffffffu;
    const d3d9sw::PixelPlane texture{&white, 1, 1, 1, true};
    d3d9sw::DrawState state;
    state.texture = &texture;
    const Vertex v[] = {{0, 0, 0, 1, 0, 0}, {0, 8, 0, 1, 0, 0}, {8, 8, 0, 1, 0, 0}};
    d3d9sw::drawTriangles(canvas.plane, v, 1, state);
    EXPECT_EQ(canvas.at(1, 6), 0xff000000u);
    state.cullCounterClockwise = false;
    d3d9sw::drawTriangles(canvas.plane, v, 1, state);
    EXPECT_EQ(canvas.at(1, 6), 0xffffffffu);
}

TEST(D3D9Rasteriser, AShiftedPictureCopiesTexelForTexel)
{
    std::vector<uint32_t> picture(12);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = 0xff000000u | uint32_t(i * 0x151515u);
    const d3d9sw::PixelPlane texture{picture.data(), 4, 3, 4, true};
    Canvas canvas(8, 8);
    d3d9sw::DrawState state;
    state.texture = &texture;
    const auto v = quad(2 - 0.5f, 3 - 0.5f, 4, 3);
    d3d9sw::drawTriangles(canvas.plane, v.data(), 2, state);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(canvas.at(2 + x, 3 + y), picture[size_t(y) * 4 + x]) << x << "," << y;
}

TEST(D3D9Rasteriser, BilinearSamplingWrapsAtTheEdges)
{
    uint32_t texels[2] = {0xff000000u, 0xffffffffu};
    const d3d9sw::PixelPlane texture{texels, 2, 1, 2, true};
    struct Case
    {
        float u;
        float red;
    } cases[] = {
        {0.25f, 0.0f}, // centre of texel 0
        {0.75f, 1.0f}, // centre of texel 1
        {0.5f, 0.5f},  // between them
        {0.0f, 0.5f},  // half texel 0, half texel 1 from the far side
        {1.0f, 0.5f},
        {-0.75f, 0.0f}, // one whole texture to the left: texel 0 again
    };
    for (const Case& c : cases) {
        const d3d9sw::Rgba s = d3d9sw::sampleBilinear(texture, c.u, 0.5f);
        EXPECT_NEAR(s.r, c.red, 1.0 / 255) << "u " << c.u;
        EXPECT_EQ(s.a, 1.0f);
    }
}

TEST(D3D9Rasteriser, TheTextureFactorScalesAlphaBeforeBlending)
{
    struct Case
    {
        uint32_t texel;
        uint8_t factor;
        bool blend;
        uint32_t out;
    } cases[] = {
        {0xffff0000u, 255, true, 0xffff0000u},
        {0xffff0000u, 128, true, 0xff800000u}, // half red over black
        {0x80ff0000u, 128, true, 0xff400000u}, // a quarter
        {0x80ff0000u, 128, false, 0xffff0000u}, // without blending the colour replaces the pixel
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 4);
        uint32_t texel = c.texel;
        const d3d9sw::PixelPlane texture{&texel, 1, 1, 1, true};
        d3d9sw::DrawState state;
        state.texture = &texture;
        state.blend = c.blend;
        state.factorAlpha = c.factor;
        const auto v = quad(-0.5f, -0.5f, 4, 4);
        d3d9sw::drawTriangles(canvas.plane, v.data(), 2, state);
        EXPECT_EQ(canvas.at(1, 1), c.out) << std::hex << c.texel << " factor " << std::dec << int(c.factor);
    }
}

TEST(D3D9Rasteriser, TrianglesOutsideTheTargetAreClipped)
{
    Canvas canvas(4, 4);
    uint32_t white = 0xffffffffu;
    const d3d9sw::PixelPlane texture{&white, 1, 1, 1, true};
    d3d9sw::DrawState state;
    state.texture = &texture;
    const auto v = quad(-100.5f, -100.5f, 1e6f, 1e6f);
    d3d9sw::drawTriangles(canvas.plane, v.data(), 2, state);
    EXPECT_EQ(canvas.at(3, 3), 0xffffffffu);
}

} // namespace
