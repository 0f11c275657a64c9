#pragma once

#include "platform/intake/patrol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// The patrol data of an archive: records on the raw binary channel 252, each one track or one
// overview camera's panorama. The recorder keeps its event texts on 250 and 251 stays text, so
// only 252 carries these; a record there that does not start with the mark below is other raw
// binary data and is no patrol record.
//
// Every number little-endian. A record is a 16-byte head and a body:
//
//   head   0  4  mark "OvPt"
//          4  2  version (1)
//          6  2  kind: 1 track, 2 panorama
//          8  4  body bytes (the record holds exactly head + body)
//         12  4  reserved, 0
//
//   track body (36 bytes): i32 area left, top, right, bottom; i32 marker left, top, right,
//   bottom; i32 status. Angles in hundredths of a degree, as PatrolChannelTrack holds them.
//
//   panorama body:
//          0  4  i32 camera
//          4  4  u32 calibration points, at most kMaxPatrolPoints
//          8  4  u32 image bytes, at most kMaxPatrolImageBytes (0: no image)
//         12  4  reserved, 0
//         16     the points, 28 bytes each: i32 number, x, y, pan, tilt, zone, state
//                then the image bytes in a form QImage reads (the generator writes JPEG)
//
// A reader takes version 1 only; a later version that keeps this head tells itself apart by it.
namespace patrolrecord {

inline constexpr char kMark[4] = {'O', 'v', 'P', 't'};
inline constexpr uint16_t kVersion = 1;
inline constexpr uint16_t kKindTrack = 1;
inline constexpr uint16_t kKindPanorama = 2;
inline constexpr int kHeadBytes = 16;
inline constexpr int kTrackBytes = 36;
inline constexpr int kPanoramaHeadBytes = 16;
inline constexpr int kPointBytes = 28;
inline constexpr uint32_t kMaxPatrolPoints = 4096;
inline constexpr uint32_t kMaxPatrolImageBytes = 8 * 1024 * 1024;
// Decoded overview images larger than this are refused before they are decoded.
inline constexpr int kMaxImageSide = 8192;
inline constexpr uint32_t kMaxBodyBytes =
    kPanoramaHeadBytes + kMaxPatrolPoints * kPointBytes + kMaxPatrolImageBytes;

// The channel whose raw binary blocks ("BRaw") carry the records: its stream joins records split
// into pieces, as a panorama picture may need.
inline constexpr int kPatrolChannel = 252;

QByteArray encodeTrack(const PatrolChannelTrack& track);
// imageBytes: an encoded picture (JPEG, PNG ...) or empty for none.
QByteArray encodePanorama(int camera, const QVector<sCalibrationPoint>& points, const QByteArray& imageBytes);

struct sParsed
{
    enum Kind
    {
        Foreign, // not a patrol record: other data of the channel
        Invalid, // marked as a patrol record but unusable; `error` says why
        Track,
        Panorama,
    };
    Kind kind = Foreign;
    QString error;
    PatrolChannelTrack track;
    PatrolChannelPanorama panorama;
};

// Reads one record (the payload of a raw binary block, without its block head).
sParsed parse(QByteArrayView record);

} // namespace patrolrecord
