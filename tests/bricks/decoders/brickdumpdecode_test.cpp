// Archives packed by the generator, played through the parser, the streams and the decoder
// plug-ins by brickdump --decode: pictures equal to ffmpeg's decoding of the same frames, frame
// for frame, and sound equal to the coded samples the streams released, decoded.
#include "bricks/decoders/adpcm/imaadpcm.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstring>
#include <vector>

namespace {

// Packs small archives with vrc3gen and plays one channel of each twice through brickdump, once
// for the coded bytes and once with --decode. The decoded output is then compared with a separate
// decoding of those coded bytes: by ffmpeg for pictures, by DecodeAdpcmBlock() for ADPCM sound,
// while PCM must come out unchanged. Intermediate files share one folder, so their names carry the
// codec to keep the cases apart.
QString path(const QString& name)
{
    const QString dir = ovtest::tempDir() + "/brickdump-decode";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

QByteArray readAll(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened reads as empty, which the size checks in the tests then report.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void generate(const QString& archive, const QStringList& spec)
{
    // The duration is in milliseconds; the 60 pictures and the sound sizes expected below follow
    // from these six seconds.
    const auto r = ovtest::run("vrc3gen", QStringList(spec) << "--duration"
                                                            << "6000" << archive);
    // In a helper, ASSERT leaves just the helper: the test is marked failed but its body runs on.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
}

// brickdump's play of one channel, its elementary bytes written to `es`.
void play(const QString& archive, int channel, bool decode, const QString& es)
{
    QStringList args{"--bricks", ovtest::brickDir(), "--channel", QString::number(channel), "--es", es};
    if (decode)
        args << "--decode";
    args << archive;
    const auto r = ovtest::run("brickdump", args, 120000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_FALSE(r.crashed);
}

class BrickDumpDecode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, and this covers the sound tests too,
        // as they share the fixture.
        if (!ovtest::haveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg makes the archives' video";
    }
};

struct TVideoCase
{
    const char* codec;   // vrc3gen's name
    const char* demuxer; // ffmpeg's raw format
};

// Deriving from BrickDumpDecode keeps its ffmpeg check for the parameterised cases.
class BrickDumpDecodeVideo : public BrickDumpDecode, public ::testing::WithParamInterface<TVideoCase>
{
};

TEST_P(BrickDumpDecodeVideo, PicturesEqualFfmpegsFrameForFrame)
{
    const TVideoCase& c = GetParam();
    const QString archive = path(QString("video_%1.vrc3").arg(c.codec));
    // The parts are channel, codec, picture size and frames per second.
    generate(archive, {"--video", QString("0:%1:160x112:10").arg(c.codec)});
    const QString es = path(QString("video_%1.es").arg(c.codec));
    const QString bgra = path(QString("video_%1.bgra").arg(c.codec));
    play(archive, 0, false, es);
    play(archive, 0, true, bgra);

    // ffmpeg decodes the undecoded play's bytes and prints one hash per picture. Hashes allow no
    // rounding difference, so the pixel format and scaler flags are part of the expected result.
    const auto r =
        ovtest::run("ffmpeg", {"-nostdin", "-v", "error", "-threads", "1", "-f", c.demuxer, "-i", es,
                               "-pix_fmt", "bgra", "-sws_flags", "fast_bilinear", "-f", "framemd5", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList expected;
    // Lines starting with # are the header; in the others the hash is the last comma-separated
    // field.
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            expected << QString::fromLatin1(line.split(',').last().trimmed());

    const QByteArray pictures = readAll(bgra);
    // Four bytes per BGRA pixel make 71680 bytes a picture; a remainder would mean a picture cut
    // short.
    const int frameBytes = 160 * 112 * 4;
    ASSERT_EQ(pictures.size() % frameBytes, 0);
    ASSERT_EQ(pictures.size() / frameBytes, 60) << "six seconds at 10 frames per second";
    // The loop indexes expected up to 59, so a shorter list has to stop the test here.
    ASSERT_EQ(expected.size(), 60);
    for (int i = 0; i < 60; ++i) {
        const QByteArray md5 =
            QCryptographicHash::hash(pictures.mid(i * frameBytes, frameBytes), QCryptographicHash::Md5)
                .toHex();
        EXPECT_EQ(QString::fromLatin1(md5).toStdString(), expected[i].toStdString()) << "picture " << i;
    }
}

// The two names can differ: ffmpeg reads raw mpeg4 with its m4v demuxer. The codec name also
// becomes the test's suffix, where GoogleTest accepts letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, BrickDumpDecodeVideo,
                         ::testing::Values(TVideoCase{"h264", "h264"}, TVideoCase{"mpeg4", "m4v"},
                                           TVideoCase{"mjpeg", "mjpeg"}),
                         [](const auto& info) { return std::string(info.param.codec); });

std::vector<int16_t> samplesOf(const QByteArray& bytes)
{
    std::vector<int16_t> s(size_t(bytes.size()) / 2);
    // Copying avoids reading the byte array through a pointer that may not be aligned for int16_t.
    std::memcpy(s.data(), bytes.constData(), s.size() * 2);
    return s;
}

// Sound alone: every record of a chunk is timed at the chunk's start, so the blocks follow each
// other without gaps and fill each chunk exactly (24000 samples at 8000 Hz).
TEST_F(BrickDumpDecode, PcmSoundPassesThroughUnchanged)
{
    const QString archive = path("pcm.vrc3");
    generate(archive, {"--sound", "16:pcm:8000"});
    play(archive, 16, false, path("pcm.coded"));
    play(archive, 16, true, path("pcm.decoded"));
    const QByteArray coded = readAll(path("pcm.coded"));
    // Two bytes a sample, 8000 samples a second, six seconds: 96000 bytes.
    ASSERT_EQ(coded.size(), 2 * 8000 * 6);
    // A plain true or false keeps a failure from printing both arrays.
    EXPECT_TRUE(readAll(path("pcm.decoded")) == coded);
}

TEST_F(BrickDumpDecode, AdpcmSoundIsDecodedChunkByChunk)
{
    const QString archive = path("ima.vrc3");
    generate(archive, {"--sound", "16:ima:8000"});
    play(archive, 16, false, path("ima.coded"));
    play(archive, 16, true, path("ima.decoded"));
    const QByteArray coded = readAll(path("ima.coded"));
    // Four bits a sample, so 48000 samples take 24000 bytes.
    ASSERT_EQ(coded.size(), 8000 * 6 / 2);
    std::vector<int16_t> expected;
    // 12000 bytes are 24000 samples, three seconds, so the archive holds two chunks. The size
    // check above guarantees that the loop reads whole ones.
    const int chunkBytes = 12000;
    for (int at = 0; at < coded.size(); at += chunkBytes) {
        // Carrying the state over from the first chunk would give other samples in the second.
        TImaAdpcmState state; // a start tag zeroes the state
        std::vector<int16_t> chunk(2 * chunkBytes);
        DecodeAdpcmBlock(
            state, {reinterpret_cast<const uint8_t*>(coded.constData()) + at, size_t(chunkBytes)}, chunk);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    const std::vector<int16_t> decoded = samplesOf(readAll(path("ima.decoded")));
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
}

} // namespace
