/*
 * Fills a table with the packed pan and tilt of a camera's pixels and tracks the range of angles
 * seen. The thread's run calls makeMap, which rebuilds the mesh, asks it about the pixels row by
 * row and passes each answer through account. makeMap only sets `ready`, so it has to be cleared
 * before another run is started.
 */
#include "viewer/patrolgeometry/panoramacamera.h"

#include <cstdlib>

namespace {

constexpr int kFullCircle = 36000;
constexpr int kTiltTop = 9000;

void widen(QRect& r, int pan, int tilt)
{
    // Separate tests, not else branches: makeMap starts the extents inside out, so the first pixel
    // must set both sides.
    if (pan < r.left())
        r.setLeft(pan);
    if (pan > r.right())
        r.setRight(pan);
    if (tilt < r.top())
        r.setTop(tilt);
    if (tilt > r.bottom())
        r.setBottom(tilt);
}

} // namespace

void cMap_make_thread::run()
{
    mCamera->makeMap();
}

sPanoramaCamera::sPanoramaCamera() : thread(this) {}

sPanoramaCamera::~sPanoramaCamera()
{
    if (!thread.wait(120000)) {
        abort = true;
        thread.wait();
    }
    std::free(map);
}

bool sPanoramaCamera::mapCovers(int w, int h) const
{
    return map && w > 0 && h > 0 && w == width && h == height && entries == std::size_t(w) * std::size_t(h);
}

std::uint32_t sPanoramaCamera::account(int pan, int tilt)
{
    if (tilt < 0)
        tilt = 0;
    else if (tilt > kTiltTop)
        tilt = kTiltTop - 1;
    // Pans off the circle widen the wrapped extent but are packed unmoved: -100 widens it at 35900
    // and is stored as 65436.
    if (pan < 0) {
        wrapped = true;
        angles.setLeft(0);
        widen(anglesWrapped, pan + kFullCircle, tilt);
    } else if (pan >= kFullCircle) {
        wrapped = true;
        widen(anglesWrapped, pan - kFullCircle, tilt);
    } else {
        widen(angles, pan, tilt);
    }
    return (std::uint32_t(tilt) << 16) | (std::uint32_t(pan) & 0xFFFFu);
}

void sPanoramaCamera::makeMap()
{
    wrapped = false;
    angles = QRect(QPoint(kFullCircle, kTiltTop), QPoint(0, 0));
    anglesWrapped = angles;
    mesh.build(points);
    entries = 0;
    const std::size_t n = width > 0 && height > 0 ? std::size_t(width) * std::size_t(height) : 0;
    if (n == 0 || n > kMaxMapEntries) {
        // Nothing to map, or an image too large to map: no table, and the camera stays empty.
        std::free(map);
        map = nullptr;
        capacity = 0;
        ready = true;
        return;
    }
    if (n != capacity) {
        void* grown = std::realloc(map, n * sizeof(std::uint32_t));
        // The old block and its capacity stay owned by the camera, but `entries` is 0, so
        // mapCovers refuses it.
        if (!grown) {
            ready = true;
            return;
        }
        map = static_cast<std::uint32_t*>(grown);
        capacity = n;
    }
    int pan = 0;
    int tilt = 0;
    for (int r = 0; r < height; ++r) {
        // An aborted run leaves `ready` alone and `entries` at 0, so mapCovers does not accept the
        // half-filled table.
        if (abort)
            return;
        std::uint32_t* line = map + std::size_t(r) * std::size_t(width);
        for (int c = 0; c < width; ++c) {
            mesh.lookup(c, r, pan, tilt);
            line[c] = account(pan, tilt);
        }
    }
    entries = n;
    ready = true;
}
