#pragma once

#include "render/drawengine_export.h"

#include <QRect>

#include <SDL_rect.h>
#include <SDL_surface.h>

// The four channel masks of every surface the SDL engine makes or wraps (32-bit ARGB words).
struct cSDLColorMask
{
    Uint32 alpha;
    Uint32 red;
    Uint32 green;
    Uint32 blue;
};
inline constexpr cSDLColorMask kSDLColorMask{0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};

// A 32-bit surface of `size` with the engine's masks, alpha only when asked; null on failure.
DRAWENGINE_EXPORT SDL_Surface* createSDLSurface(int width, int height, bool alpha);

DRAWENGINE_EXPORT SDL_Rect toSDL_Rect(const QRect& rect);

// The source column (or row) that destination column `j` of `dstSpan` samples from a source of
// `srcSpan`: nearest neighbour, rounding toward the far end, so that halving takes every second
// pixel starting with the second and doubling repeats each pixel twice.
DRAWENGINE_EXPORT int stretchSourceIndex(int j, int srcSpan, int dstSpan);

// Copies `srcRect` of `src` onto `dstRect` of `dst`: a plain blit when both are the same size,
// otherwise nearest-neighbour scaling through a temporary surface (with alpha when `alpha`) the
// size of the visible part of `dstRect`. A source rectangle reaching outside the source is cut
// to it, the destination in proportion.
DRAWENGINE_EXPORT void stretchSurface(SDL_Surface* src, const QRect& srcRect, SDL_Surface* dst,
                                      const QRect& dstRect, bool alpha);
