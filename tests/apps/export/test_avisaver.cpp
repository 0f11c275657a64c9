// The converter's AVI writer: the picture timeline from the archive clock, sound after the first
// picture, the bitmap format, and the compressor's cancel.
#include "apps/export/vrctoavi/avisaver.h"
#include "tests/platform/avifile/avipeer.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QtEndian>

using namespace vrcexport;

namespace {

QImage picture(int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// The chooser stands in for the compressor choice and has to be set before create(), which
// consults it. Returning true accepts the codec.
std::unique_ptr<cAviSaver> saver(const QString& path, avifile::eAviCodec codec = avifile::eAviCodec::FullFrames)
{
    auto s = std::make_unique<cAviSaver>();
    s->setChooser([codec](avifile::TAviCompressOptions& o) {
        o.codec = codec;
        return true;
    });
    s->create(path, 7);
    return s;
}

} // namespace

// Times in ms after the first picture, and the positions ffprobe reads back.
TEST(VrcAviSaver, PicturesFollowTheArchiveClock)
{
    // Positions count slots of 40 ms: 120 ms is slot 3 and 2000 ms is slot 50. A picture in a slot
    // already taken is dropped, as with 50 ms after 40 ms. A jump to 10000 ms would be slot 250
    // but continues at 2, and a step back from 400 to 120 ms goes on from slot 10 to 11.
    const struct
    {
        const char* name;
        QList<quint64> times;
        QList<qint64> positions;
    } cases[] = {
        {"steady", {0, 40, 80}, {0, 1, 2}},
        {"repeated time", {0, 40, 40, 80}, {0, 1, 2}},
        {"same slot", {0, 40, 50, 120}, {0, 1, 3}},
        {"short gap", {0, 40, 2000}, {0, 1, 50}},
        {"jump forward", {0, 40, 10000, 10040}, {0, 1, 2, 3}},
        {"jump back", {0, 400, 120, 160}, {0, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = ovtest::tempDir() + "/clock.avi";
        {
            // The saver must be destroyed before the file is read back, hence the inner block here
            // and in the tests below.
            auto s = saver(out);
            for (quint64 t : c.times) {
                // The large base shows that positions depend on the distance from the first
                // picture, not on the absolute clock. The time has to be given before its picture.
                s->time_slot(1700000000000ull + t);
                s->frame_slot(picture());
            }
        }
        EXPECT_EQ(avipeer::packetPts(out, "v:0"), c.positions);
    }
}

TEST(VrcAviSaver, SoundStartsWithTheFirstPicture)
{
    const QString out = ovtest::tempDir() + "/sound.avi";
    {
        auto s = saver(out);
        s->sample_slot(QByteArray(1000, '\1')); // before any picture: dropped
        s->time_slot(5000);
        s->frame_slot(picture());
        s->sample_slot(QByteArray(882, '\2'));
        s->sample_slot(QByteArray(883, '\3')); // an odd byte is no sample
    }
    const auto streams = avipeer::streams(out);
    // Stream 0 is the video and stream 1 the sound; the third is only counted here.
    ASSERT_EQ(streams.size(), 3);
    EXPECT_EQ(streams[1]["codec_name"].toString(), "pcm_s16le");
    const auto r = ovtest::run("ffmpeg", {"-nostdin", "-v", "error", "-i", out, "-map", "0:a", "-f", "s16le", "-"});
    // Samples are 16 bits, so the 883-byte block contributes 882 bytes, and none of the 1000 early
    // bytes may appear.
    EXPECT_EQ(r.out.size(), 882 + 882);
}

TEST(VrcAviSaver, MosaicFormatAndOtherSizesScaledToIt)
{
    const QString out = ovtest::tempDir() + "/mosaic.avi";
    {
        auto s = saver(out);
        s->time_slot(1000);
        // The first picture fixes the format of the file; the smaller second one has to be scaled
        // up to it.
        s->frame_slot(picture(1408, 1152));
        s->time_slot(1040);
        s->frame_slot(picture(352, 288));
    }
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.read(4096);
    // A RIFF chunk is a four-byte name, a four-byte size and then its data, so the fields below
    // start 8 bytes after the name.
    const qsizetype strf = bytes.indexOf("strf");
    ASSERT_GT(strf, 0);
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    // Width, height and image size sit at 4, 8 and 20 in the bitmap header. At four bytes a pixel,
    // 1408 x 1152 x 4 is 6488064, which is also the 0x630000 expected as the buffer size in the
    // stream header.
    EXPECT_EQ(u32(strf + 8 + 4), 1408u);
    EXPECT_EQ(u32(strf + 8 + 8), 1152u);
    EXPECT_EQ(u32(strf + 8 + 20), 6488064u);
    EXPECT_EQ(u32(bytes.indexOf("strh") + 8 + 36), 0x630000u) << "suggested buffer size";
    EXPECT_EQ(avipeer::decodedFrames(out), 2);
    EXPECT_EQ(avipeer::decodeErrors(out), QByteArray());
}

TEST(VrcAviSaver, CancellingTheCompressorCreatesNoFile)
{
    const QString out = ovtest::tempDir() + "/cancelled.avi";
    cAviSaver s;
    s.setChooser([](avifile::TAviCompressOptions&) { return false; });
    // The saver throws a QString, so the test catches it by that type to compare the text.
    try {
        s.create(out, 7);
        FAIL() << "no CANCEL";
    } catch (const QString& text) {
        EXPECT_EQ(text, "CANCEL");
    }
    EXPECT_FALSE(QFile::exists(out));
}

TEST(VrcAviSaver, AFileThatCannotBeCreatedThrowsItsName)
{
    cAviSaver s;
    s.setChooser([](avifile::TAviCompressOptions&) { return true; });
    // The folder "missing" does not exist, and the chooser accepts, so the failure can only come
    // from creating the file.
    const QString out = ovtest::tempDir() + "/missing/x.avi";
    try {
        s.create(out, 7);
        FAIL() << "no failure";
    } catch (const QString& text) {
        EXPECT_EQ(text, QStringLiteral("Can't create \"%1\"").arg(out));
    }
}

// A conversion that meets no picture still leaves a file whose video stream is described (a
// compressed stream without pictures gives ffmpeg no pixel format to decode to, full frames do).
TEST(VrcAviSaver, NoPicturesStillGiveAValidVideoFormat)
{
    for (auto codec : {avifile::eAviCodec::FullFrames, avifile::eAviCodec::Mjpeg}) {
        const QString out = ovtest::tempDir() + "/nopictures.avi";
        {
            auto s = saver(out, codec);
            // Sound before any picture is dropped, so the file is closed with no media from the
            // caller at all.
            s->sample_slot(QByteArray(100, '\1'));
        }
        const auto streams = avipeer::streams(out);
        ASSERT_EQ(streams.size(), 3);
        EXPECT_EQ(streams[0]["codec_name"].toString(), codec == avifile::eAviCodec::Mjpeg ? "mjpeg" : "rawvideo");
        // With no picture to take a size from, the stream is described as 704 x 576.
        EXPECT_EQ(streams[0]["width"].toInt(), 704);
        EXPECT_EQ(streams[0]["height"].toInt(), 576);
        if (codec == avifile::eAviCodec::FullFrames)
            EXPECT_EQ(avipeer::decodeErrors(out), QByteArray());
    }
}
