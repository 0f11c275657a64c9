/*
 * Writes and reads patrol records: a fixed little-endian head followed by a track or panorama
 * body. Reading first decides whether the bytes are a patrol record at all, then checks version
 * and lengths, and only then picks a body parser by kind. The encoders and the body parsers each
 * spell out the layout on their own, so a change of field order or size has to be made on both
 * sides. Marked but unusable input comes back as an Invalid result with its reason.
 */
#include "viewer/engine/patrolrecord.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <cstring>

namespace patrolrecord {

namespace {

void putU16(QByteArray& out, uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray& out, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putI32(QByteArray& out, int32_t v)
{
    putU32(out, uint32_t(v));
}

// The caller has to append exactly bodyBytes afterwards, because parse refuses a record whose
// length differs from the announced one. A track announces 36 and ends up 52 bytes long.
QByteArray head(uint16_t kind, qsizetype bodyBytes)
{
    QByteArray out;
    out.reserve(kHeadBytes + bodyBytes);
    out.append(kMark, 4);
    putU16(out, kVersion);
    putU16(out, kind);
    putU32(out, uint32_t(bodyBytes));
    putU32(out, 0);
    return out;
}

uint16_t u16At(const char* p)
{
    return qFromLittleEndian<uint16_t>(p);
}
uint32_t u32At(const char* p)
{
    return qFromLittleEndian<uint32_t>(p);
}
int32_t i32At(const char* p)
{
    return int32_t(qFromLittleEndian<uint32_t>(p));
}

QRect rectAt(const char* p)
{
    // Stored as the inclusive corners; QRect(QPoint, QPoint) keeps them as they are.
    return QRect(QPoint(i32At(p), i32At(p + 4)), QPoint(i32At(p + 8), i32At(p + 12)));
}

// A rectangle starting at 10 with width 5 is written as left 10 and right 14, since QRect's right
// and bottom edges are inclusive.
void putRect(QByteArray& out, const QRect& r)
{
    putI32(out, r.left());
    putI32(out, r.top());
    putI32(out, r.right());
    putI32(out, r.bottom());
}

sParsed invalid(const QString& why)
{
    sParsed p;
    p.kind = sParsed::Invalid;
    p.error = why;
    return p;
}

// The exact length makes the fixed offsets valid: two rectangles of 16 bytes each and the 4-byte
// status at 32 fill the 36 bytes.
sParsed parseTrack(const char* body, uint32_t size)
{
    if (size != uint32_t(kTrackBytes))
        return invalid(QStringLiteral("patrol track of %1 bytes, expected %2").arg(size).arg(kTrackBytes));
    sParsed p;
    p.kind = sParsed::Track;
    p.track.area = rectAt(body);
    p.track.marker = rectAt(body + 16);
    p.track.status = i32At(body + 32);
    return p;
}

sParsed parsePanorama(const char* body, uint32_t size)
{
    if (size < uint32_t(kPanoramaHeadBytes))
        return invalid(QStringLiteral("patrol panorama of %1 bytes is shorter than its head").arg(size));
    const int32_t camera = i32At(body);
    const uint32_t points = u32At(body + 4);
    const uint32_t imageBytes = u32At(body + 8);
    if (points > kMaxPatrolPoints)
        return invalid(QStringLiteral("patrol panorama with %1 calibration points (at most %2)")
                           .arg(points)
                           .arg(kMaxPatrolPoints));
    if (imageBytes > kMaxPatrolImageBytes)
        return invalid(QStringLiteral("patrol panorama image of %1 bytes (at most %2)")
                           .arg(imageBytes)
                           .arg(kMaxPatrolImageBytes));
    // Both counts are bounded, so the sum cannot overflow 64 bits.
    const uint64_t expected = uint64_t(kPanoramaHeadBytes) + uint64_t(points) * kPointBytes + imageBytes;
    // Two points and 100 image bytes need 16 + 56 + 100 = 172 bytes. Demanding equality keeps both
    // the point loop and the image bytes inside the body.
    if (expected != size)
        return invalid(
            QStringLiteral("patrol panorama holds %1 bytes, its counts need %2").arg(size).arg(expected));

    sParsed p;
    p.kind = sParsed::Panorama;
    p.panorama.camera = camera;
    p.panorama.points.reserve(qsizetype(points));
    const char* at = body + kPanoramaHeadBytes;
    for (uint32_t i = 0; i < points; ++i, at += kPointBytes) {
        sCalibrationPoint c;
        c.number = i32At(at);
        c.x = i32At(at + 4);
        c.y = i32At(at + 8);
        c.pan = i32At(at + 12);
        c.tilt = i32At(at + 16);
        c.zone = i32At(at + 20);
        c.state = i32At(at + 24);
        p.panorama.points.append(c);
    }
    // A panorama without a picture is a valid result, not a failed decode.
    if (imageBytes == 0)
        return p;

    // The loop has left `at` on the first image byte. fromRawData copies nothing, so the record's
    // bytes have to stay alive until the reader is done.
    QByteArray encoded = QByteArray::fromRawData(at, qsizetype(imageBytes));
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize announced = reader.size();
    // Asking for the announced size first avoids decoding a huge picture out of a few bytes. A
    // format that announces none passes here and is measured after decoding instead.
    if (announced.isValid() && (announced.width() > kMaxImageSide || announced.height() > kMaxImageSide))
        return invalid(QStringLiteral("patrol panorama image of %1x%2 pixels (at most %3 a side)")
                           .arg(announced.width())
                           .arg(announced.height())
                           .arg(kMaxImageSide));
    QImage image = reader.read();
    if (image.isNull())
        return invalid(QStringLiteral("patrol panorama image unreadable: %1").arg(reader.errorString()));
    if (image.width() > kMaxImageSide || image.height() > kMaxImageSide)
        return invalid(QStringLiteral("patrol panorama image of %1x%2 pixels (at most %3 a side)")
                           .arg(image.width())
                           .arg(image.height())
                           .arg(kMaxImageSide));
    // The image must not refer to the record's bytes once it is handed on.
    image.detach();
    p.panorama.image = image;
    return p;
}

} // namespace

QByteArray encodeTrack(const PatrolChannelTrack& track)
{
    QByteArray out = head(kKindTrack, kTrackBytes);
    putRect(out, track.area);
    putRect(out, track.marker);
    putI32(out, track.status);
    return out;
}

QByteArray encodePanorama(int camera, const QVector<sCalibrationPoint>& points, const QByteArray& imageBytes)
{
    const qsizetype body = kPanoramaHeadBytes + points.size() * kPointBytes + imageBytes.size();
    QByteArray out = head(kKindPanorama, body);
    putI32(out, camera);
    putU32(out, uint32_t(points.size()));
    putU32(out, uint32_t(imageBytes.size()));
    putU32(out, 0);
    for (const sCalibrationPoint& c : points) {
        // parsePanorama reads these back by position, at offsets 0 to 24 of each 28-byte point, so
        // the order is part of the format.
        for (int32_t v : {c.number, c.x, c.y, c.pan, c.tilt, c.zone, c.state})
            putI32(out, v);
    }
    out.append(imageBytes);
    return out;
}

sParsed parse(QByteArrayView record)
{
    // The default result is Foreign, so other data on the channel raises no error. Once the mark
    // has matched, every failure is reported as Invalid.
    if (record.size() < 4 || std::memcmp(record.data(), kMark, 4) != 0)
        return {};
    if (record.size() < kHeadBytes)
        return invalid(
            QStringLiteral("patrol record of %1 bytes is shorter than its head").arg(record.size()));
    const char* d = record.data();
    const uint16_t version = u16At(d + 4);
    const uint16_t kind = u16At(d + 6);
    const uint32_t body = u32At(d + 8);
    if (version != kVersion)
        return invalid(
            QStringLiteral("patrol record version %1 (this reader takes %2)").arg(version).arg(kVersion));
    if (body > kMaxBodyBytes)
        return invalid(
            QStringLiteral("patrol record body of %1 bytes (at most %2)").arg(body).arg(kMaxBodyBytes));
    // Summed in 64 bits and compared exactly, so neither a truncated record nor one with trailing
    // bytes reaches the body parsers.
    if (uint64_t(record.size()) != uint64_t(kHeadBytes) + body)
        return invalid(QStringLiteral("patrol record of %1 bytes announces %2")
                           .arg(record.size())
                           .arg(uint64_t(kHeadBytes) + body));
    switch (kind) {
    case kKindTrack:
        return parseTrack(d + kHeadBytes, body);
    case kKindPanorama:
        return parsePanorama(d + kHeadBytes, body);
    default:
        return invalid(QStringLiteral("patrol record of unknown kind %1").arg(kind));
    }
}

} // namespace patrolrecord
