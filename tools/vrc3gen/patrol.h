#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// The patrol data of a patrol recorder (the layout is the engine's, viewer/engine/patrolrecord.h):
// at every chunk start the panorama of each overview camera (a JPEG picture and its calibration
// points), and a track record every kPatrolTrackMs, moving across the panorama.
namespace patrolgen {

inline constexpr int kPatrolCameras = 2;
inline constexpr int kPatrolTrackMs = 500;
inline constexpr int kPatrolPoints = 4;
inline constexpr int kPatrolImageWidth = 160;
inline constexpr int kPatrolImageHeight = 90;

struct TPatrolRecord
{
    int ms = 0;
    QByteArray bytes;
};

// The records of a recording of totalMs, in time order; false when a picture cannot be encoded.
bool patrolRecords(int totalMs, int chunkMs, QList<TPatrolRecord>& out);

} // namespace patrolgen
