// The patrol records: written and read back, refused with a reason when damaged or oversized, and
// vrc3gen's patrol data through the real raw binary stream (records split into pieces included).
#include "viewer/engine/patroldata.h"
#include "viewer/engine/patrolrecord.h"

#include "bricks/messages/catalogue/blocks.h"
#include "tests/viewer/enginedata/chainfixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>

using namespace patrolrecord;

namespace {

// Encodes in memory. PNG loses nothing, so a picture read back can be compared pixel by pixel.
QByteArray png(const QImage& img)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&b, "PNG"));
    return out;
}

// Colours depend on x and y in different ways, so a shifted or transposed picture does not compare
// equal. Pixel (10, 3), for one, is red 70, green 39, blue 13.
QImage picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + y) % 256));
    return img;
}

// Values follow different formulas so that mixed-up fields show: point 4 is {4, 40, 80, 35995,
// 8996, 1, 0}.
QVector<sCalibrationPoint> somePoints(int n)
{
    QVector<sCalibrationPoint> v;
    for (int i = 0; i < n; ++i)
        v.append({i, 10 * i, 20 * i, 35999 - i, 9000 - i, i % 3, i % 2});
    return v;
}

// Sizes are compared first because std::equal reads b as far as a goes. The memcmp takes in the
// whole struct, so it is valid only while sCalibrationPoint has no padding bytes.
bool samePoints(const QVector<sCalibrationPoint>& a, const QVector<sCalibrationPoint>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const sCalibrationPoint& x, const sCalibrationPoint& y) {
                                                  return std::memcmp(&x, &y, sizeof x) == 0;
                                              });
}

// Overwrites four bytes in place at an offset from the record's start, little-endian as in the
// file. The record must already reach that far.
void setU32(QByteArray& b, qsizetype at, uint32_t v)
{
    qToLittleEndian(v, b.data() + at);
}
void setU16(QByteArray& b, qsizetype at, uint16_t v)
{
    qToLittleEndian(v, b.data() + at);
}

} // namespace

TEST(PatrolRecord, ATrackComesBackAsItWent)
{
    PatrolChannelTrack t;
    // The left edge, 35000, is greater than the right, 500. The corners must come back just so,
    // neither swapped nor normalized.
    t.area = QRect(QPoint(35000, 100), QPoint(500, 2000)); // across pan 0
    // Negative corners check that the sign survives the trip.
    t.marker = QRect(QPoint(-5, -6), QPoint(-7, -8));
    t.status = 3 << 3;
    const QByteArray bytes = encodeTrack(t);
    ASSERT_EQ(bytes.size(), kHeadBytes + kTrackBytes);
    // The head's bytes are the file's: mark, version 1, kind 1, body 36, reserved 0.
    EXPECT_EQ(bytes.left(16), QByteArray("OvPt\x01\x00\x01\x00\x24\x00\x00\x00\x00\x00\x00\x00", 16));
    // The body starts at byte 16, straight after the head, with the area's left edge as a signed
    // 32-bit number.
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData() + 16), 35000);
    const sParsed p = parse(bytes);
    ASSERT_EQ(p.kind, sParsed::Track) << p.error.toStdString();
    EXPECT_EQ(p.track, t);

    // A default track is a valid record too: the null area and the status of -1 must come back as
    // they are, not as an error.
    const sParsed none = parse(encodeTrack(PatrolChannelTrack{}));
    ASSERT_EQ(none.kind, sParsed::Track);
    EXPECT_TRUE(none.track.area.isNull());
    EXPECT_EQ(none.track.status, -1);
}

TEST(PatrolRecord, APanoramaComesBackWithItsPointsAndPicture)
{
    const QImage img = picture(64, 36);
    const QVector<sCalibrationPoint> points = somePoints(5);
    const sParsed p = parse(encodePanorama(7, points, png(img)));
    ASSERT_EQ(p.kind, sParsed::Panorama) << p.error.toStdString();
    EXPECT_EQ(p.panorama.camera, 7);
    EXPECT_TRUE(samePoints(p.panorama.points, points));
    // QImage's comparison also looks at the pixel format, and the PNG reader may choose another
    // one, hence the conversion.
    EXPECT_EQ(p.panorama.image.convertToFormat(QImage::Format_RGB32), img);

    // No points and no picture bytes still make a valid panorama with a null image; only picture
    // bytes that cannot be decoded are refused.
    const sParsed bare = parse(encodePanorama(1, {}, {}));
    ASSERT_EQ(bare.kind, sParsed::Panorama);
    EXPECT_TRUE(bare.panorama.points.isEmpty());
    EXPECT_TRUE(bare.panorama.image.isNull());
}

TEST(PatrolRecord, RefusesDamagedAndOversizedRecordsWithAReason)
{
    const QByteArray track = encodeTrack(PatrolChannelTrack{});
    const QByteArray pano = encodePanorama(0, somePoints(2), png(picture(8, 8)));
    // In the cases below the number of points is patched at body + 4 and the picture's length at
    // body + 8, which are bytes 20 and 24 of the record.
    const qsizetype panoBody = kHeadBytes; // where the panorama body starts
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // Takes the record by value, so each case damages its own copy and track and pano stay whole
    // for the next.
    auto with = [](QByteArray b, const std::function<void(QByteArray&)>& change) {
        change(b);
        return b;
    };
    // In the head the version is at byte 4, the kind at 6 and the body length at 8. Cases aimed at
    // a check behind the length check correct the length as well: track + "abcd" announces 40
    // bytes, so it gets past "announces" and fails on "expected 36".
    const Case cases[] = {
        {"a head cut short", track.left(10), "shorter than its head"},
        {"a later version", with(track, [](QByteArray& b) { setU16(b, 4, 2); }), "version 2"},
        {"an unknown kind", with(track, [](QByteArray& b) { setU16(b, 6, 9); }), "unknown kind 9"},
        {"a body cut short", track.left(track.size() - 1), "announces"},
        {"bytes beyond the body", track + "x", "announces"},
        {"a body length beyond any record", with(track, [](QByteArray& b) { setU32(b, 8, 0xFFFFFFF0u); }),
         "at most"},
        {"a track of the wrong size",
         with(track + "abcd", [](QByteArray& b) { setU32(b, 8, kTrackBytes + 4); }), "expected 36"},
        {"a panorama body shorter than its head",
         with(encodePanorama(0, {}, {}).left(kHeadBytes + 8), [](QByteArray& b) { setU32(b, 8, 8); }),
         "shorter than its head"},
        {"countless calibration points",
         with(pano, [&](QByteArray& b) { setU32(b, panoBody + 4, 0x7FFFFFFFu); }), "calibration points"},
        {"a picture beyond the bound",
         with(pano, [&](QByteArray& b) { setU32(b, panoBody + 8, kMaxPatrolImageBytes + 1); }), "image of"},
        {"bytes beyond the picture",
         with(pano + "x", [&](QByteArray& b) { setU32(b, 8, uint32_t(pano.size() - kHeadBytes + 1)); }),
         "counts need"},
        {"counts that do not add up to the body",
         with(pano, [&](QByteArray& b) { setU32(b, panoBody + 4, 3); }), "counts need"},
        {"a picture nothing can read", encodePanorama(0, {}, QByteArray("not a picture at all")),
         "unreadable"},
        {"a picture larger than any overview camera's",
         encodePanorama(0, {}, png(QImage(kMaxImageSide + 1, 1, QImage::Format_Mono))), "pixels"},
    };
    // The reason is checked along with the kind, so a record refused by the wrong check fails the
    // test.
    for (const Case& c : cases) {
        const sParsed p = parse(c.bytes);
        EXPECT_EQ(p.kind, sParsed::Invalid) << c.name;
        EXPECT_TRUE(p.error.contains(QLatin1String(c.reason))) << c.name << ": " << p.error.toStdString();
    }
}

TEST(PatrolRecord, OtherRawBinaryDataIsNoPatrolRecord)
{
    QByteArray counting(16, '\0');
    for (int i = 0; i < 16; ++i)
        counting[i] = char(i);
    // Foreign means the mark is not there, Invalid that it is but the rest is bad. "Ov" is too
    // short for the mark and "OVPT" has the wrong case, so both are foreign, while the ten bytes
    // of a track above, mark included, are invalid.
    for (const QByteArray& b : {QByteArray(), QByteArray("Ov"), counting, QByteArray("OVPT plain text")})
        EXPECT_EQ(parse(b).kind, sParsed::Foreign) << b.toHex().toStdString();

    // Blocks of other kinds, or without their head, are not read.
    const QByteArray track = encodeTrack(PatrolChannelTrack{});
    // The very bytes that parse as a track in a raw binary block below are foreign in a text
    // block: the block's kind is looked at before its content.
    TEncodedText text;
    EXPECT_EQ(patroldata::fromBlock(cEncodedTextBlock(text, track.constData(), uint32_t(track.size()))).kind,
              sParsed::Foreign);
    const uint32_t tiny = 0;
    EXPECT_EQ(patroldata::fromBlock(cStructBlock<uint32_t, mk::kRawBinary>(&tiny)).kind, sParsed::Foreign);
    TRawBinaryData raw;
    EXPECT_EQ(patroldata::fromBlock(cRawBinaryBlock(raw, track.constData(), uint32_t(track.size()))).kind,
              sParsed::Track);
}

// One record of each sort must come out whole and in order, so the counts at the end follow from
// nine seconds of archive: three chunks with two cameras each make six panoramas.
TEST(PatrolRecord, TheGeneratorsPatrolDataComesThroughTheRawBinaryStream)
{
    // Pieces of 1000 bytes: every panorama picture is split, and the stream joins it again. The
    // 16-byte records of --binary share the channel.
    const QString archive = chainfixture::archive(
        QStringLiteral("patrol"), {"--patrol", "--binary", "252", "--duration", "9000", "--piece", "1000"});
    std::vector<chainfixture::TBlock> blocks;
    QString error;
    ASSERT_TRUE(chainfixture::play(archive, {252}, false, blocks, error)) << error.toStdString();

    int tracks = 0, foreign = 0;
    QList<int> cameras;
    QList<int> statuses;
    for (const chainfixture::TBlock& b : blocks) {
        const sParsed p = patroldata::fromBlock(b.block());
        switch (p.kind) {
        // Reports the reason and goes on, so the counts below still show how much of the channel
        // was read.
        case sParsed::Invalid:
            ADD_FAILURE() << p.error.toStdString();
            break;
        case sParsed::Foreign:
            ++foreign;
            break;
        case sParsed::Track:
            ++tracks;
            statuses.append(p.track.status);
            EXPECT_LT(p.track.area.left(), p.track.area.right());
            EXPECT_TRUE(p.track.area.contains(p.track.marker));
            // The marker must lie entirely within the area, edges included.
            break;
        case sParsed::Panorama:
            cameras.append(p.panorama.camera);
            EXPECT_EQ(p.panorama.image.size(), QSize(160, 90));
            EXPECT_EQ(p.panorama.points.size(), 4);
            for (const sCalibrationPoint& c : p.panorama.points) {
                // For a 160x90 picture this allows x from 0 to 159 and y from 0 to 89.
                EXPECT_TRUE(p.panorama.image.rect().contains(c.x, c.y));
                EXPECT_EQ(c.state, 1);
            }
            break;
        }
    }
    EXPECT_EQ(foreign, 9);                              // one --binary record a second
    EXPECT_EQ(tracks, 18);                              // every 500 ms
    EXPECT_EQ(cameras, (QList<int>{0, 1, 0, 1, 0, 1})); // both cameras at every chunk start
    // The status sits above the three lowest bits, so 8, 16 and 24 must each turn up at least once
    // among the tracks, in any order.
    EXPECT_TRUE(statuses.contains(1 << 3) && statuses.contains(2 << 3) && statuses.contains(3 << 3));
}
