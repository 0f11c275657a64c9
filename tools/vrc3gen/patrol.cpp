/*
 * Builds the patrol data of a made-up recording in memory. patrolRecords encodes one picture per
 * camera up front, then walks time in kPatrolTrackMs steps, adding the panoramas at chunk starts
 * and a track at each step. Pictures, points and tracks are computed from the camera number and
 * the time alone.
 */
#include "tools/vrc3gen/patrol.h"

#include "viewer/engine/patrolrecord.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace patrolgen {

namespace {

// A picture each camera tells apart by its hue: a gradient with a bright square per calibration
// point.
QImage overview(int camera)
{
    QImage img(kPatrolImageWidth, kPatrolImageHeight, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb(camera == 0 ? 40 + x : 30, 30 + y, camera == 0 ? 60 : 80 + x);
    }
    return img;
}

QVector<sCalibrationPoint> points(int camera)
{
    QVector<sCalibrationPoint> out;
    for (int i = 0; i < kPatrolPoints; ++i) {
        sCalibrationPoint p;
        p.number = i;
        p.x = 20 + (i % 2) * 120;
        p.y = 15 + (i / 2) * 60;
        // Camera 1 gets pans 10000 and 16000, clear of camera 0's 1000 and 7000.
        p.pan = camera * 9000 + 1000 + (i % 2) * 6000;
        p.tilt = 1000 + (i / 2) * 3000;
        p.zone = camera;
        p.state = 1;
        out.append(p);
    }
    return out;
}

bool jpeg(const QImage& img, QByteArray& out)
{
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter w(&buffer, "jpeg");
    w.setQuality(85);
    return w.write(img);
}

PatrolChannelTrack trackAt(int ms)
{
    // Sweeps the first camera's pans every 12 s; status steps through green, yellow, red and none.
    const int step = (ms / kPatrolTrackMs) % 24;
    // At 7000 ms step is 14, so pan is 4500; phase is 2, so status is 24.
    const int pan = 1000 + step * 250;
    PatrolChannelTrack t;
    t.area = QRect(QPoint(pan, 1000), QPoint(pan + 1500, 3500));
    t.marker = QRect(QPoint(pan + 500, 1800), QPoint(pan + 1000, 2600));
    const int phase = (ms / 3000) % 4;
    t.status = phase == 3 ? -1 : (phase + 1) << 3;
    return t;
}

} // namespace

// chunkMs must not be zero and should be a multiple of kPatrolTrackMs: with 750, panoramas would
// come only at 0, 1500, 3000 and so on. When a picture fails, out is still untouched.
bool patrolRecords(int totalMs, int chunkMs, QList<TPatrolRecord>& out)
{
    QByteArray pictures[kPatrolCameras];
    for (int c = 0; c < kPatrolCameras; ++c) {
        if (!jpeg(overview(c), pictures[c]))
            return false;
    }
    for (int ms = 0; ms < totalMs; ms += kPatrolTrackMs) {
        if (ms % chunkMs == 0) {
            for (int c = 0; c < kPatrolCameras; ++c)
                out.append({ms, patrolrecord::encodePanorama(c, points(c), pictures[c])});
        }
        out.append({ms, patrolrecord::encodeTrack(trackAt(ms))});
    }
    return true;
}

} // namespace patrolgen
