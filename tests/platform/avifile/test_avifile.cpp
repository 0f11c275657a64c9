// The AVI writer as ffprobe and ffmpeg read it back: stream descriptions, picture orientation,
// positions kept through zero-length entries, OpenDML segments, the FFmpeg encoders, and what it
// refuses.
#include "platform/avifile/avifile.h"
#include "platform/avifile/avivideoencoder.h"
#include "tests/platform/avifile/avipeer.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>

using namespace avifile;

namespace {

// Red over the top half, blue below: a flipped picture is caught at once.
QImage redTopPicture(int width, int height, int shade = 0)
{
    // The shade goes into the green of both halves, so pictures with different shades differ while
    // the red and blue that the tests look for stay at 255. It must stay within 0..255, the range
    // QColor accepts.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, shade, 255));
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is returned. At height 48, rows 0..23 turn red and 24..47 stay blue.
    QPainter(&image).fillRect(0, 0, width, height / 2, QColor(255, shade, 0));
    return image;
}

// Pairs a file with its encoder and declares a video, a sound and a text stream. A test feeds
// pictures through picture(), calls flush() if the encoder may hold some back, then closes the
// file itself to check the result.
struct TWriter
{
    cAviFile file;
    cAviVideoEncoder encoder;
    int video = -1, sound = -1, text = -1;

    explicit TWriter(const QString& path, int width, int height, TAviCompressOptions options = {},
                     qint64 riffLimit = cAviFile::kRiffLimit)
        : file(riffLimit)
    {
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // open is only recorded and the set-up runs on.
        EXPECT_TRUE(file.open(path));
        EXPECT_TRUE(encoder.open(options, width, height));
        // The scale and rate of the video header keep their defaults; the 1/25 time base expected
        // by the tests comes from there.
        TAviStreamHeader v;
        // The handler and the format come from the encoder, so it has to be open with its codec
        // and size before the stream is described.
        v.handler = encoder.handler();
        video = file.addStream(v);
        file.setFormat(video, encoder.format());
        TAviStreamHeader a;
        a.kind = eStreamKind::Audio;
        // 22050 / 2 gives 11025 samples a second, in step with the mono 16-bit format set below,
        // where one sample takes 2 bytes.
        a.scale = 2;
        a.rate = 22050;
        a.sampleSize = 2;
        sound = file.addStream(a);
        file.setFormat(sound, pcmWaveFormat(1, 11025, 16));
        TAviStreamHeader t;
        t.kind = eStreamKind::Text;
        t.scale = t.rate = 1;
        text = file.addStream(t);
        file.setFormat(text, "DRAW");
    }

    void picture(qint64 position, const QImage& image)
    {
        // A failed ASSERT here leaves only this helper; the calling test carries on with its next
        // statement.
        ASSERT_TRUE(encoder.send(image));
        QByteArray packet;
        bool key = false;
        // Takes out whatever the encoder has ready, which may be nothing. Every packet is written
        // at the same position, so this counts on at most one packet per picture.
        while (encoder.receive(packet, key))
            ASSERT_TRUE(file.write(video, position, packet, key)) << file.errorString().toStdString();
    }
    void flush(qint64 position)
    {
        // Ends the encoder's input and writes the packets it still held at consecutive positions
        // from the given one, which should be the first free position.
        encoder.flush();
        QByteArray packet;
        bool key = false;
        while (encoder.receive(packet, key))
            ASSERT_TRUE(file.write(video, position++, packet, key));
    }
};

QString path(const char* name)
{
    return ovtest::tempDir() + '/' + name;
}

} // namespace

TEST(AviFile, FullFramesSoundAndSubtitlesAsFfprobeReadsThem)
{
    const QString out = path("full.avi");
    {
        TWriter w(out, 64, 48);
        for (int i = 0; i < 10; ++i) {
            w.picture(i, redTopPicture(64, 48));
            // 882 bytes are 441 samples, exactly one picture's time at 25 a second (11025 / 25).
            // Writing at the stream's current length appends without a gap.
            ASSERT_TRUE(w.file.write(w.sound, w.file.length(w.sound), QByteArray(882, '\1'), true));
        }
        // The file is closed before ffprobe and ffmpeg open it below.
        ASSERT_TRUE(w.file.close());
    }
    const auto s = avipeer::streams(out);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[0]["codec_name"].toString(), "rawvideo");
    EXPECT_EQ(s[0]["pix_fmt"].toString(), "bgra");
    EXPECT_EQ(s[0]["time_base"].toString(), "1/25");
    EXPECT_EQ(s[0]["width"].toInt(), 64);
    EXPECT_EQ(s[1]["codec_name"].toString(), "pcm_s16le");
    EXPECT_EQ(s[1]["sample_rate"].toString(), "11025");
    EXPECT_EQ(s[1]["channels"].toInt(), 1);
    EXPECT_EQ(s[2]["codec_type"].toString(), "subtitle");
    EXPECT_EQ(avipeer::decodeErrors(out), QByteArray());
    EXPECT_EQ(avipeer::decodedFrames(out), 10);

    const QByteArray rgb = avipeer::firstPictureRgb(out);
    ASSERT_EQ(rgb.size(), 64 * 48 * 3);
    auto pixel = [&](int x, int y) {
        // Rows are packed without padding, 3 bytes a pixel: (10, 2) starts at (2 * 64 + 10) * 3 =
        // 414. The casts matter where char is signed, since 255 would otherwise reach QColor as
        // -1.
        const char* p = rgb.constData() + (y * 64 + x) * 3;
        return QColor(uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]));
    };
    // Rows 2 and 45 lie on either side of the colour edge at row 24, so an upside-down picture
    // fails both checks.
    EXPECT_EQ(pixel(10, 2), QColor(255, 0, 0));
    EXPECT_EQ(pixel(10, 45), QColor(0, 0, 255));
}

// Positions skipped between pictures keep every written picture at its own time.
TEST(AviFile, SkippedPositionsKeepTheWrittenTimes)
{
    const QList<qint64> positions = {0, 1, 4, 5, 12, 40};
    const QString out = path("gaps.avi");
    {
        TWriter w(out, 32, 16);
        for (qint64 p : positions)
            w.picture(p, redTopPicture(32, 16, int(p)));
        // The length counts positions, not pictures: six pictures, the last at 40, give 41.
        EXPECT_EQ(w.file.length(w.video), 41);
        ASSERT_TRUE(w.file.close());
    }
    EXPECT_EQ(avipeer::packetPts(out, "v:0"), positions);
    EXPECT_EQ(avipeer::decodeErrors(out), QByteArray());
}

// A RIFF limit far below 1 GiB lets a small file cross into AVIX segments; ffmpeg reads every
// picture back at its position, over segment boundaries and gaps.
TEST(AviFile, OpenDmlSegmentsAreReadWhole)
{
    const QString out = path("odml.avi");
    QList<qint64> positions;
    int segments = 0;
    {
        TWriter w(out, 64, 64, {}, 200 * 1024); // 16 KiB a picture: about 12 a segment
        // After a position with remainder 3 modulo 7 the next two are skipped: 0, 1, 2, 3, 6, 7,
        // 8, 9, 10, 13. That makes 72 pictures, which with their sound come to about 1.2 MB, some
        // six times the limit.
        for (qint64 p = 0; p < 100; p += (p % 7 == 3 ? 3 : 1)) {
            w.picture(p, redTopPicture(64, 64, int(p)));
            ASSERT_TRUE(w.file.write(w.sound, w.file.length(w.sound), QByteArray(882, '\2'), true));
            positions.append(p);
        }
        segments = w.file.segments();
        ASSERT_TRUE(w.file.close());
    }
    EXPECT_GT(segments, 5);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The first segment is not an AVIX one, hence the minus one. The count runs over the payload
    // too, but pixel bytes of 0, 255 or a shade below 100 and sound bytes of 2 cannot spell the
    // tag.
    EXPECT_EQ(bytes.count("AVIX"), segments - 1);
    EXPECT_TRUE(bytes.contains("ix00"));
    EXPECT_EQ(avipeer::decodeErrors(out), QByteArray());
    EXPECT_EQ(avipeer::decodedFrames(out), positions.size());
    EXPECT_EQ(avipeer::packetPts(out, "v:0"), positions);
    // One sound chunk was written per picture, and each must come back as one packet.
    EXPECT_EQ(avipeer::packetPts(out, "a:0").size(), positions.size());
}

TEST(AviFile, EncodersAsFfprobeNamesThem)
{
    const struct
    {
        eAviCodec codec;
        const char* name;
    } cases[] = {{eAviCodec::Mjpeg, "mjpeg"}, {eAviCodec::Mpeg4Part2, "mpeg4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = path(c.name) + QStringLiteral(".avi");
        TAviCompressOptions o;
        o.codec = c.codec;
        // Twelve pictures reach past two intervals of 5, so a codec that predicts between pictures
        // has to deliver both key and dependent ones.
        o.keyFrameEvery = 5;
        {
            TWriter w(out, 96, 64, o);
            for (int i = 0; i < 12; ++i)
                w.picture(i, redTopPicture(96, 64, i * 10));
            // Positions 0..11 are taken, so held-back packets start at 12. Without the flush, such
            // pictures would be missing from the decoded count.
            w.flush(12);
            ASSERT_TRUE(w.file.close());
        }
        const auto s = avipeer::streams(out);
        ASSERT_FALSE(s.isEmpty());
        EXPECT_EQ(s[0]["codec_name"].toString(), c.name);
        EXPECT_EQ(s[0]["time_base"].toString(), "1/25");
        EXPECT_EQ(avipeer::decodeErrors(out), QByteArray());
        EXPECT_EQ(avipeer::decodedFrames(out), 12);
        const QByteArray rgb = avipeer::firstPictureRgb(out);
        ASSERT_EQ(rgb.size(), 96 * 64 * 3);
        // These codecs are lossy, so the colours are held to a threshold instead of an exact
        // value. The first picture has shade 0.
        EXPECT_GT(uint8_t(rgb[(5 * 96 + 40) * 3]), 200);     // red at the top
        EXPECT_GT(uint8_t(rgb[(60 * 96 + 40) * 3 + 2]), 200); // blue at the bottom
    }
}

// A file with its streams and no chunk at all is still a whole AVI file.
TEST(AviFile, AFileWithoutPicturesIsValid)
{
    const QString out = path("empty.avi");
    {
        TWriter w(out, 704, 576);
        ASSERT_TRUE(w.file.close());
    }
    const auto s = avipeer::streams(out);
    ASSERT_EQ(s.size(), 3);
    // With no picture to look at, the size can only come from the stream's description.
    EXPECT_EQ(s[0]["width"].toInt(), 704);
    EXPECT_EQ(s[0]["height"].toInt(), 576);
    EXPECT_EQ(avipeer::decodeErrors(out), QByteArray());
}

TEST(AviFile, RefusesWritesThatDoNotFit)
{
    TWriter w(path("refused.avi"), 16, 16);
    // Leaves the stream 4 long, with positions 0..2 as a gap; the cases below build on that
    // length.
    ASSERT_TRUE(w.file.write(w.video, 3, "abcd", true));
    EXPECT_FALSE(w.file.write(w.video, 2, "abcd", true)) << "before the stream's end";
    // The gap would be kMaxGap + 1 positions, one more than allowed.
    EXPECT_FALSE(w.file.write(w.video, 4 + cAviFile::kMaxGap + 1, "abcd", true)) << "a gap beyond the bound";
    EXPECT_FALSE(w.file.write(w.sound, 0, "abc", true)) << "half a sample";
    EXPECT_FALSE(w.file.write(7, 0, "abcd", true)) << "no such stream";
    EXPECT_FALSE(w.file.setFormat(w.video, QByteArray(cAviFile::kMaxFormat + 1, 'x')));
    EXPECT_EQ(w.file.addStream({}), -1) << "streams are declared before the first chunk";
    // Refused calls do not spoil the file: it still closes properly.
    EXPECT_TRUE(w.file.close());
}

TEST(AviFile, AFileThatCannotBeCreatedSaysSo)
{
    cAviFile file;
    // The parent folders do not exist and open() is not expected to make them; the message has to
    // name the file.
    EXPECT_FALSE(file.open(ovtest::tempDir() + "/no/such/folder/x.avi"));
    EXPECT_TRUE(file.errorString().contains("x.avi"));
}
