/*
 * Creates 32-bit SDL surfaces and copies rectangles between surfaces, scaling when the sizes
 * differ. A scaled copy first cuts the source rectangle to its surface, then cuts the target to
 * the destination's clip rectangle, samples the remaining pixels into a temporary surface and
 * blits that. The sampling index is computed from the uncut target position, so clipping doesn't
 * shift the picture.
 */
#include "render/sdl/sdlstretch.h"

#include <algorithm>
#include <vector>

SDL_Surface* createSDLSurface(int width, int height, bool alpha)
{
    if (width < 1 || height < 1)
        return nullptr;
    // An alpha mask of 0 tells SDL that the surface has no alpha channel. The caller owns the
    // result and releases it with SDL_FreeSurface.
    return SDL_CreateRGBSurface(0, width, height, 32, kSDLColorMask.red, kSDLColorMask.green, kSDLColorMask.blue,
                                alpha ? kSDLColorMask.alpha : 0);
}

SDL_Rect toSDL_Rect(const QRect& rect)
{
    // QRect's right and bottom are the last pixels inside, hence the + 1: left 10 and right 19
    // give a width of 10.
    return SDL_Rect{rect.left(), rect.top(), rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1};
}

int stretchSourceIndex(int j, int srcSpan, int dstSpan)
{
    // This is (j + 1) * srcSpan / dstSpan rounded up, less one. From 4 to 2 pixels, j = 0 gives 5
    // / 2 - 1 = 1 and j = 1 gives 9 / 2 - 1 = 3. The 64-bit product avoids overflow with large
    // spans; both spans must be at least 1.
    const qint64 index = ((qint64(j) + 1) * srcSpan + dstSpan - 1) / dstSpan - 1;
    return int(std::clamp<qint64>(index, 0, srcSpan - 1));
}

namespace {

// `srcRect` cut to the source surface, `dstRect` cut in the same proportion.
bool clipSource(const QSize& srcSize, QRect& srcRect, QRect& dstRect)
{
    const QRect inside = srcRect.intersected(QRect(QPoint(0, 0), srcSize));
    if (inside.isEmpty())
        return false;
    if (inside == srcRect)
        return true;
    const double sx = double(dstRect.width()) / srcRect.width();
    const double sy = double(dstRect.height()) / srcRect.height();
    // Edges are scaled from the original corner. Source columns -10 to 9 drawn on 0 to 39 have sx
    // = 2; cutting the source to 0 to 9 moves left to 20 and leaves right at 20 * 2 - 1 = 39.
    const int left = dstRect.left() + int((inside.left() - srcRect.left()) * sx);
    const int top = dstRect.top() + int((inside.top() - srcRect.top()) * sy);
    const int right = dstRect.left() + int((inside.right() + 1 - srcRect.left()) * sx) - 1;
    const int bottom = dstRect.top() + int((inside.bottom() + 1 - srcRect.top()) * sy) - 1;
    srcRect = inside;
    dstRect = QRect(QPoint(left, top), QPoint(right, bottom));
    // Truncation can shrink a thin remainder to nothing, in which case there is nothing to draw.
    return !dstRect.isEmpty();
}

} // namespace

void stretchSurface(SDL_Surface* src, const QRect& srcRect, SDL_Surface* dst, const QRect& dstRect, bool alpha)
{
    if (!src || !dst || srcRect.isEmpty() || dstRect.isEmpty())
        return;
    // Here SDL does the clipping and any pixel format conversion, and the source's own blend mode
    // applies; `alpha` has no effect on this path.
    if (srcRect.size() == dstRect.size() && src->w > 0 && src->h > 0) {
        SDL_Rect from = toSDL_Rect(srcRect);
        SDL_Rect to = toSDL_Rect(dstRect);
        SDL_BlitSurface(src, &from, dst, &to);
        return;
    }
    if (src->format->BytesPerPixel != 4)
        return;
    QRect source = srcRect;
    QRect target = dstRect;
    if (!clipSource(QSize(src->w, src->h), source, target))
        return;
    SDL_Rect clip;
    SDL_GetClipRect(dst, &clip);
    const QRect visible = target.intersected(QRect(clip.x, clip.y, clip.w, clip.h));
    if (visible.isEmpty())
        return;
    SDL_Surface* temp = createSDLSurface(visible.width(), visible.height(), alpha);
    if (!temp)
        return;
    const bool lockSource = SDL_MUSTLOCK(src);
    if (lockSource && SDL_LockSurface(src) != 0) {
        SDL_FreeSurface(temp);
        return;
    }
    SDL_LockSurface(temp);
    // The column mapping is the same for every row, so it is worked out once. Adding
    // visible.left() - target.left() turns k into a position within the whole target.
    std::vector<int> columns(visible.width());
    for (int k = 0; k < visible.width(); ++k)
        columns[k] = source.left() +
                     stretchSourceIndex(visible.left() - target.left() + k, source.width(), target.width());
    const auto* srcBits = static_cast<const uchar*>(src->pixels);
    auto* tempBits = static_cast<uchar*>(temp->pixels);
    for (int r = 0; r < visible.height(); ++r) {
        const int row = source.top() + stretchSourceIndex(visible.top() - target.top() + r, source.height(),
                                                           target.height());
        // Pitch counts bytes and may include padding, so rows are found by byte offset before the
        // cast to pixels. Whole words are copied without converting channels, so the source must
        // use the same masks as the temporary surface.
        const auto* in = reinterpret_cast<const Uint32*>(srcBits + qsizetype(row) * src->pitch);
        auto* out = reinterpret_cast<Uint32*>(tempBits + qsizetype(r) * temp->pitch);
        for (int k = 0; k < visible.width(); ++k)
            out[k] = in[columns[k]];
    }
    // SDL surfaces must not be locked while they are blitted, so both locks end before the copy to
    // the destination.
    SDL_UnlockSurface(temp);
    if (lockSource)
        SDL_UnlockSurface(src);
    SDL_SetSurfaceBlendMode(temp, alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_Rect to{visible.left(), visible.top(), visible.width(), visible.height()};
    SDL_BlitSurface(temp, nullptr, dst, &to);
    SDL_FreeSurface(temp);
}
