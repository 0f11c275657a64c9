// Cameras in vrc3gen's archives: the frames cut out of an archive are the elementary stream that
// went in, byte for byte, and ffprobe decodes them.
#include "tests/tools/vrc3gen/archivereader.h"

#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// One codec under the names that the generator, ffmpeg's encoder, ffmpeg's raw format and the
// archive's descriptor use for it. The first name also becomes the directory and the gtest suffix.
struct CodecCase
{
    const char* name;    // vrc3gen and ffmpeg name
    const char* encoder; // ffmpeg encoder
    const char* format;  // raw elementary stream format
    const char* fourcc;  // descriptor codec
};

class VideoCodecs : public ::testing::TestWithParam<CodecCase>
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running at all.
        if (!ovtest::haveTool("ffmpeg") || !ovtest::haveTool("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        // Both tests of a codec write to this directory, so their file names must stay different.
        dir = ovtest::tempDir() + "/" + GetParam().name;
        QDir().mkpath(dir);
    }
    QString dir;
};

// Encodes a stream with ffmpeg, packs it through --video-es and takes it apart again. Equal bytes
// prove that splitting and joining lose nothing; the timing checks prove that the generator found
// the frame borders itself.
TEST_P(VideoCodecs, ElementaryStreamCutOutEqualsTheInputAndDecodes)
{
    const CodecCase c = GetParam();
    const QString es = dir + "/in.es";
    // 45 frames at 10 a second last 4.5 s, the duration given to the generator below. MJPEG gets
    // the full-range pixel format.
    const auto made = ovtest::run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "testsrc2=size=176x144:rate=10", "-frames:v", "45", "-pix_fmt",
                                             QString(c.name) == "mjpeg" ? "yuvj420p" : "yuv420p", "-c:v",
                                             c.encoder, "-f", c.format, es});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    QFile in(es);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray input = in.readAll();

    // Small pieces, so that every frame is split.
    const QString out = dir + "/a.vrc3";
    ASSERT_TRUE(runGen(
        {"--video-es", QString("3:%1:%2:10").arg(c.name, es), "--piece", "300", "--duration", "4500"}, out));
    const TReadArchive a = readArchive(out);
    ASSERT_TRUE(a.ok);

    EXPECT_EQ(a.joined(3), input);
    const auto& frames = a.records.at(3);
    ASSERT_EQ(frames.size(), 45u);
    ASSERT_EQ(a.indexes.size(), 2u); // 4.5 s in chunks of 3 s
    EXPECT_EQ(a.indexes[0].time, 1700000000u);
    EXPECT_EQ(a.indexes[1].time, 1700000003u);
    // A frame takes 100 ms, and its offset counts from the start of its chunk: frame 29 is chunk 0
    // at 2900, frame 30 chunk 1 at 0, and frame 44 chunk 1 at 1400.
    for (size_t i = 0; i < frames.size(); ++i) {
        const int ms = int(i) * 100;
        EXPECT_EQ(frames[i].chunk, ms / 3000) << i;
        EXPECT_EQ(frames[i].timeOffset, ms % 3000) << i;
        EXPECT_TRUE(frames[i].hasVideoHead);
        // At 300 bytes a piece no frame may fit into one, otherwise the joining would go untested.
        EXPECT_GT(frames[i].pieces, 1) << i;
    }
    EXPECT_EQ(frames[0].frameType, 0); // the first frame is a key frame
    ASSERT_EQ(a.header.descriptors.size(), 1);
    EXPECT_EQ(a.header.descriptors[0].codec, c.fourcc);

    const QString cut = dir + "/cut.es";
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The stream taken from the archive is what gets decoded, not the input file.
    f.write(a.joined(3));
    f.close();
    EXPECT_EQ(ffprobeFrameCount(cut, c.format), 45);
}

// Here the generator makes the camera's picture itself. --dump-es leaves the encoded stream in a
// file named after the channel, which the archive must match byte for byte.
TEST_P(VideoCodecs, GeneratedCameraIsWhatFfmpegMadeAndDecodes)
{
    const CodecCase c = GetParam();
    const QString out = dir + "/g.vrc3";
    ASSERT_TRUE(runGen(
        {"--video", QString("1:%1:160x120:8").arg(c.name), "--duration", "3000", "--dump-es", dir}, out));
    const TReadArchive a = readArchive(out);
    QFile dumped(dir + "/1.es");
    ASSERT_TRUE(dumped.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.joined(1), dumped.readAll());
    // 3 s at 8 frames a second make 24 frames, 125 ms apart. The last one starts at 2875 ms, still
    // inside the first chunk.
    ASSERT_EQ(a.records.at(1).size(), 24u);
    EXPECT_EQ(a.records.at(1)[23].timeOffset, 23 * 125);
    EXPECT_EQ(a.header.descriptors[0].options, "-width=160 -height=120 -base_fps=8 ");
    EXPECT_EQ(ffprobeFrameCount(dir + "/1.es", c.format), 24);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoCodecs,
                         ::testing::Values(CodecCase{"mpeg4", "mpeg4", "m4v", "mp4v"},
                                           CodecCase{"mjpeg", "mjpeg", "mjpeg", "mjpe"},
                                           CodecCase{"h264", "libx264", "h264", "H264"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
