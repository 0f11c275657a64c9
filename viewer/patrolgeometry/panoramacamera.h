#pragma once

#include "viewer/patrolgeometry/pantiltmesh.h"

#include <QImage>
#include <QRect>
#include <QThread>
#include <QVector>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct sPanoramaCamera;

// Computes one camera's pixel map and ends: started again for every change of the points.
class cMap_make_thread : public QThread
{
public:
    explicit cMap_make_thread(sPanoramaCamera* camera) : mCamera(camera) {}

protected:
    void run() override;

private:
    sPanoramaCamera* mCamera;
};

// One overview camera of a patrol channel: its calibration mesh, the pan and tilt of each of its
// pixels and the range of angles those cover. The map is computed by the embedded thread; the
// owner reads it only while `ready` is set and never starts the thread while it runs.
struct sPanoramaCamera
{
    // The largest map, in entries (an 8192 × 8192 camera, 256 MiB): a bigger image gets no map.
    static constexpr std::size_t kMaxMapEntries = std::size_t(1) << 26;

    QImage projected;        // the image in pan/tilt space, pans 0 .. 35999
    QRect angles;            // smallest pan, smallest tilt, largest pan, largest tilt
    QImage projectedWrapped; // the part whose pans fell outside 0 .. 35999
    QRect anglesWrapped;     // its extent, pans moved into 0 .. 35999
    std::atomic<bool> ready{false};
    bool wrapped = false;
    bool hasImage = false;
    QVector<sCalibrationPoint> points;
    cPanTiltMesh mesh;
    // (tilt << 16) | (pan & 0xFFFF) per pixel, row by row; null while none is allocated.
    std::uint32_t* map = nullptr;
    int height = 0;
    int width = 0;
    std::size_t capacity = 0; // entries allocated for `map`
    cMap_make_thread thread;

    sPanoramaCamera();
    // Waits for a running computation (asking it to stop after two minutes) before freeing.
    ~sPanoramaCamera();
    sPanoramaCamera(const sPanoramaCamera&) = delete;
    sPanoramaCamera& operator=(const sPanoramaCamera&) = delete;

    // Rebuilds the mesh from `points` and the map for `width` × `height`; sets `ready` last.
    void makeMap();
    // Whether the map holds exactly one entry for every pixel of a width × height image.
    bool mapCovers(int w, int h) const;
    // Clamps the tilt, widens the extents with one pixel's answer and returns its entry.
    std::uint32_t account(int pan, int tilt);

    // Asks a running computation to stop at the next row.
    std::atomic<bool> abort{false};
    // Entries of the map computed last (0 when the size was refused or not allocated).
    std::size_t entries = 0;
};
