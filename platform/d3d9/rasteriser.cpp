/*
 * Fills textured triangles into a 32-bit target. Vertex triples are turned into three edge
 * functions, which serve both to find the covered run of a pixel row and to interpolate the
 * texture coordinates. The colour for a pixel comes from the texture stage or a pixel program and
 * is then blended or written opaque. No mutable state is shared between calls: the target plane
 * and the DrawState carry everything.
 */
#include "platform/d3d9/rasteriser.h"

#include "platform/d3d9/sampling.h"

#include <algorithm>
#include <cmath>

namespace d3d9sw {
namespace {

uint32_t samplePoint8(const PixelPlane& p, float u, float v)
{
    // Wrapping happens on the texel index: with a width of 8, u = 1.25 gives 10 and so column 2,
    // and u = -0.25 gives -2 and so column 6.
    return texelAt(p, wrapFloor(u * float(p.width), p.width), wrapFloor(v * float(p.height), p.height));
}

// Adding 127 before the division rounds to nearest: source 200 over 100 at alpha 128 is (25600 +
// 12700 + 127) / 255 = 150. The result's top byte is 255 on all three paths.
inline uint32_t blendOver(uint32_t src, uint32_t dst)
{
    const uint32_t a = src >> 24;
    if (a == 255)
        return src | 0xff000000u;
    if (a == 0)
        return dst | 0xff000000u;
    uint32_t out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 0xff, d = (dst >> shift) & 0xff;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// The colour the stage (or the program) gives a pixel at (u, v).
inline uint32_t shade(const DrawState& state, float u, float v)
{
    if (state.program) {
        // Programs take the texture by reference, so a missing one is passed as a plane with null
        // bits, which the program has to test for.
        static const PixelPlane none{};
        return state.program(state.texture ? *state.texture : none, u, v, state.constants);
    }
    if (!state.texture)
        return 0xff000000u;
    uint32_t t = state.bilinear ? sampleBilinear8(*state.texture, u, v) : samplePoint8(*state.texture, u, v);
    // A factor of 255 would leave the alpha as it is, so the arithmetic is skipped.
    if (state.modulateAlphaByFactor && state.factorAlpha != 255) {
        const uint32_t a = ((t >> 24) * state.factorAlpha + 127) / 255;
        t = (t & 0x00ffffffu) | a << 24;
    }
    return t;
}

// One side of a triangle as a linear function, positive on the inner side. Two triangles sharing a
// side run along it in opposite directions, so topLeft holds for just one of them and a pixel
// exactly on the side is not drawn twice.
struct Edge
{
    double a, b, c; // value at (x, y): a x + b y + c
    bool topLeft;
    double at(double x, double y) const { return a * x + b * y + c; }
    bool covers(double value) const { return value > 0 || (value == 0 && topLeft); }
};

// The edge from p to q of a triangle whose inside is positive (clockwise on the screen).
Edge edgeOf(const Vertex& p, const Vertex& q)
{
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    Edge e;
    e.a = -dy;
    e.b = dx;
    e.c = dy * p.x - dx * p.y;
    e.topLeft = dy < 0 || (dy == 0 && dx > 0);
    return e;
}

void drawTriangle(const PixelPlane& target, Vertex v0, Vertex v1, Vertex v2, const DrawState& state)
{
    // Twice the signed area, positive for clockwise vertices with y pointing down. Zero means no
    // interior, and the finite test also drops NaN or infinite x and y.
    double area = (double(v1.x) - v0.x) * (double(v2.y) - v0.y) - (double(v1.y) - v0.y) * (double(v2.x) - v0.x);
    if (area == 0 || !std::isfinite(area))
        return;
    if (area < 0) {
        if (state.cullCounterClockwise)
            return;
        // Swapping two corners turns the triangle clockwise, so the edge functions below are
        // positive inside.
        std::swap(v1, v2);
        area = -area;
    }
    // Each edge lies opposite the vertex of its number, so e0 equals the area at v0 and 0 at v1
    // and v2; divided by the area it is v0's weight in the sums below.
    const Edge e0 = edgeOf(v1, v2), e1 = edgeOf(v2, v0), e2 = edgeOf(v0, v1);
    const double minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
    const double minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
    // Pixel centres are whole numbers, so a span from 1.2 to 5.7 takes columns 2 to 5, cut to the
    // target.
    const int x0 = int(std::max(0.0, std::ceil(minX))), x1 = int(std::min(double(target.width - 1), std::floor(maxX)));
    const int y0 = int(std::max(0.0, std::ceil(minY))), y1 = int(std::min(double(target.height - 1), std::floor(maxY)));
    if (x0 > x1 || y0 > y1)
        return;
    // Texture coordinates are affine in the pixel position (rhw is 1): u = ua x + ub y + uc.
    const double inv = 1.0 / area;
    const double ua = (e0.a * v0.u + e1.a * v1.u + e2.a * v2.u) * inv;
    const double ub = (e0.b * v0.u + e1.b * v1.u + e2.b * v2.u) * inv;
    const double uc = (e0.c * v0.u + e1.c * v1.u + e2.c * v2.u) * inv;
    const double va = (e0.a * v0.v + e1.a * v1.v + e2.a * v2.v) * inv;
    const double vb = (e0.b * v0.v + e1.b * v1.v + e2.b * v2.v) * inv;
    const double vc = (e0.c * v0.v + e1.c * v1.v + e2.c * v2.v) * inv;
    const Edge* edges[3] = {&e0, &e1, &e2};
    for (int y = y0; y <= y1; ++y) {
        // The covered pixels of a row are one run: narrow the box's row by each edge, then let
        // the exact test settle the run's two ends.
        double from = x0, to = x1;
        // For the corners (0,0), (4,0), (0,4), e0 is -4x - 4y + 16. In row 1 it lowers the upper
        // end to 3, where its value is 0 and the edge is not top-left, so the test below ends the
        // run at 2. An edge with a = 0 takes or rejects the whole row.
        for (const Edge* e : edges) {
            const double rest = e->b * y + e->c; // e(x) = a x + rest
            if (e->a > 0)
                from = std::max(from, std::floor(-rest / e->a));
            else if (e->a < 0)
                to = std::min(to, std::ceil(-rest / e->a));
            else if (!e->covers(rest))
                from = x1 + 1;
        }
        auto inside = [&](int x) { return e0.covers(e0.at(x, y)) && e1.covers(e1.at(x, y)) && e2.covers(e2.at(x, y)); };
        int first = int(from), last = int(to);
        while (first <= last && !inside(first))
            ++first;
        while (last >= first && !inside(last))
            --last;
        if (first > last)
            continue;
        uint32_t* row = target.bits + size_t(y) * size_t(target.pitch);
        // One rounding per pixel: a running sum would drift off the texel centres across a row.
        const float u0 = float(ua * first + ub * y + uc), v0 = float(va * first + vb * y + vc);
        const float du = float(ua), dv = float(va);
        for (int x = first; x <= last; ++x) {
            const float step = float(x - first);
            const uint32_t colour = shade(state, u0 + du * step, v0 + dv * step);
            row[x] = state.blend ? blendOver(colour, row[x]) : (colour | 0xff000000u);
        }
    }
}

} // namespace

Rgba sampleBilinear(const PixelPlane& plane, float u, float v)
{
    if (!plane.bits || plane.width <= 0 || plane.height <= 0)
        return {0, 0, 0, 1};
    const uint32_t t = sampleBilinear8(plane, u, v);
    return {float((t >> 16) & 0xff) / 255.0f, float((t >> 8) & 0xff) / 255.0f, float(t & 0xff) / 255.0f,
            float(t >> 24) / 255.0f};
}

uint32_t sampleBilinearPixel(const PixelPlane& plane, float u, float v)
{
    if (!plane.bits || plane.width <= 0 || plane.height <= 0)
        return 0xff000000u;
    return sampleBilinear8(plane, u, v);
}

void drawTriangles(const PixelPlane& target, const Vertex* vertices, int count, const DrawState& state)
{
    if (!target.bits || target.width <= 0 || target.height <= 0)
        return;
    for (int i = 0; i < count; ++i)
        drawTriangle(target, vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2], state);
}

} // namespace d3d9sw
