// The converter's demuxer and stream decoders: codec and encoding tables, the clock, pictures
// from FFmpeg (sample aspect, undecodable packets), sound, texts and the time text.
#include "apps/export/common/vrc3parser.h"
#include "apps/export/vrctoavi/demuxer.h"
#include "apps/export/vrctoavi/sounddecoder.h"
#include "apps/export/vrctoavi/textdecoder.h"
#include "apps/export/vrctoavi/timedecoder.h"
#include "apps/export/vrctoavi/viddecoder.h"
#include "tests/apps/export/archivebytes.h"
#include "tests/apps/export/gpsfixture.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

using namespace vrcexport;

TEST(VrcDemuxer, CodecAndEncodingNames)
{
    // The comparison is case-sensitive: "H264" selects h264, while "h264" falls to the default
    // mpeg4, as an empty codec does. The NUL is added because the parser hands on header strings
    // with theirs.
    const struct
    {
        const char* codec;
        const char* name;
    } codecs[] = {{"mp4v", "mpeg4"}, {"mjpeg", "mjpeg"}, {"mjpe", "mjpeg"}, {"H264", "h264"},
                  {"h264", "mpeg4"}, {"", "mpeg4"}};
    for (const auto& c : codecs)
        EXPECT_EQ(cVrc3Demuxer::decoderName(QByteArray(c.codec) + '\0'), c.name) << c.codec;
    EXPECT_EQ(cVrc3Demuxer::encodingName(QByteArray("-koi8") + '\0'), "KOI-8");
    EXPECT_EQ(cVrc3Demuxer::encodingName(QByteArray("-utf8") + '\0'), "UTF-8");
    // Beginning with a known option isn't enough; with more text behind it the encoding falls back
    // to UTF-8.
    EXPECT_EQ(cVrc3Demuxer::encodingName("-koi8 -x"), "UTF-8");
}

// The clock runs from index times and video frame offsets, and only for channels with a decoder.
TEST(VrcDemuxer, ClockAndRoutingFollowTheRegisteredChannels)
{
    // Parser, demuxer and decoders are joined as for a conversion. The key kChannelNameKey + 128
    // registers a second decoder for the same channel, which receives the channel's name from the
    // header instead of its data.
    cVrc3Parser parser;
    cVrc3Demuxer demuxer;
    cTextDecoder text;
    cTextDecoder names;
    demuxer.setDecoder(128, &text);
    demuxer.setDecoder(cVrc3Demuxer::kChannelNameKey + 128, &names);
    QObject::connect(&parser, &cVrc3Parser::onHDR, &demuxer, &cVrc3Demuxer::hdr_slot);
    QObject::connect(&parser, &cVrc3Parser::onIDX, &demuxer, &cVrc3Demuxer::idx_slot);
    QObject::connect(&parser, &cVrc3Parser::onDATA, &demuxer, &cVrc3Demuxer::data_slot);
    QSignalSpy clock(&demuxer, &cVrc3Demuxer::timer);
    QSignalSpy texts(&text, &cTextDecoder::onData);
    QSignalSpy nameTexts(&names, &cTextDecoder::onData);

    cArchiveBytes a;
    a.header("dev", {{0, 1, "mp4v", "Cam", "-utf8"}, {128, 4, "", "Subs", "-utf8"}});
    // The index time is in seconds and the clock in milliseconds, so 1000 becomes 1000000. The
    // text payload has 10 bytes, and what follows its NUL must not appear.
    a.index(1000).record(0, 3, "xx", true, 3500, 2).record(128, 3, QByteArray("Hello\0tail", 10));
    parser.append(a.bytes());
    ASSERT_EQ(clock.size(), 1) << "the camera has no decoder: its frame moves no clock";
    EXPECT_EQ(clock[0][0].toULongLong(), 1000000u);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0][0].toString(), "Hello");
    ASSERT_EQ(nameTexts.size(), 1);
    EXPECT_EQ(nameTexts[0][0].toString(), "Subs");

    // The decoder is registered after the header has gone through, and the parser still knows the
    // streams from the first append, so this second piece needs no header. It adds two clock
    // signals: 2000000 for the index block, then 2000500 for the frame, as 3500 - 3000 = 500.
    cVidDecoder video;
    demuxer.setDecoder(0, &video);
    parser.append(cArchiveBytes().index(2000).record(0, 3, "xx", true, 3500, 2).bytes());
    ASSERT_EQ(clock.size(), 3);
    EXPECT_EQ(clock[2][0].toULongLong(), 2000000u + 500) << "offsets of frame types below 4 wrap at 3000";
}

namespace {

// The pictures of camera 0 of an archive through a video decoder.
QList<QImage> decodeCamera(const QString& archive, qsizetype maxPayload = 0)
{
    cVrc3Parser parser;
    cVrc3Demuxer demuxer;
    cVidDecoder video;
    demuxer.setDecoder(0, &video);
    QObject::connect(&parser, &cVrc3Parser::onHDR, &demuxer, &cVrc3Demuxer::hdr_slot);
    QObject::connect(&parser, &cVrc3Parser::onIDX, &demuxer, &cVrc3Demuxer::idx_slot);
    // Stands between parser and demuxer so that a packet can be exchanged on its way. The unit
    // arrives as a const reference, hence the copy.
    QObject::connect(&parser, &cVrc3Parser::onDATA, &demuxer, [&](const vrcexport::DATA_T& d) {
        vrcexport::DATA_T copy = d;
        if (maxPayload && copy.payload.size() > maxPayload)
            copy.payload = QByteArray(maxPayload, '\x55'); // a packet no decoder takes
        demuxer.data_slot(copy);
    });
    QList<QImage> pictures;
    // copy() makes a deep copy, so the stored picture doesn't depend on memory the decoder may use
    // again for the next frame.
    QObject::connect(&video, &cVidDecoder::onFrame, [&](const QImage& i) { pictures.append(i.copy()); });
    QFile f(archive);
    // EXPECT and not ASSERT, because the fatal form returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    parser.append(f.readAll());
    return pictures;
}

// Lets ffmpeg encode four test pictures of 352x288 into an elementary stream and wraps that in an
// archive as camera 0. The extra arguments choose the encoder and the container format, and codec
// is the name written into the archive.
QString streamArchive(const QString& name, const QStringList& ffmpegArgs, const QString& codec)
{
    const QString es = ovtest::tempDir() + '/' + name + ".es";
    const auto r = ovtest::run("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                     "testsrc=size=352x288:rate=25", "-frames:v", "4"} +
                                             ffmpegArgs + QStringList{es});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return gpsfixture::archive({"--video-es", "0:" + codec + ":" + es, "--duration", "3000"});
}

} // namespace

TEST(VrcVidDecoder, SampleAspectStretchesTheHeight)
{
    // The width stays at 352 and the height is divided by the sample aspect: 288 / (1/2) = 576 and
    // 288 / (12/11) = 264.
    const struct
    {
        const char* sar;
        int height;
    } cases[] = {{"1/1", 288}, {"1/2", 576}, {"12/11", 264}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sar);
        // The height in the name gives each case its own stream file.
        const QString archive = streamArchive(QStringLiteral("sar%1").arg(c.height),
                                              {"-vf", QStringLiteral("setsar=%1").arg(c.sar), "-c:v", "mpeg4",
                                               "-f", "m4v"},
                                              "mpeg4");
        const QList<QImage> pictures = decodeCamera(archive);
        ASSERT_EQ(pictures.size(), 4);
        EXPECT_EQ(pictures[0].size(), QSize(352, c.height));
        EXPECT_EQ(pictures[0].format(), QImage::Format_RGB32);
    }
    // 288 * 100 would be 28800 lines, and 0 is the answer for a refused height. An aspect with
    // numerator 0, which is how FFmpeg marks an unknown one, leaves the height as it is.
    EXPECT_EQ(cVidDecoder::outputHeight(288, 1, 100), 0) << "a stretch past the bound is refused";
    EXPECT_EQ(cVidDecoder::outputHeight(288, 0, 1), 288);
}

// A packet the decoder cannot take is dropped; the pictures after it still come.
TEST(VrcVidDecoder, AnUndecodablePacketIsDropped)
{
    const QString archive = gpsfixture::archive({"--video", "0:mjpeg:320x240:25", "--duration", "3000"});
    // 25 pictures a second for 3000 ms make 75.
    EXPECT_EQ(decodeCamera(archive).size(), 75);
    cVidDecoder video;
    ASSERT_TRUE(video.create("mjpeg"));
    QSignalSpy frames(&video, &cVidDecoder::onFrame);
    // First a packet of plain filler, then the three bytes that open a JPEG with no picture behind
    // them. Neither may produce a frame.
    video.append(QByteArray(5000, '\x55'));
    video.append(QByteArray("\xff\xd8\xff", 3));
    EXPECT_EQ(frames.size(), 0);
    EXPECT_FALSE(video.create("no-such-decoder"));
    video.append("abc"); // no decoder: nothing happens
}

TEST(VrcSoundDecoder, AdpcmSilenceAndPcmAtTheirRates)
{
    cAdpcmDecoder sound;
    QSignalSpy out(&sound, &cAdpcmDecoder::onData);
    sound.create();
    // A packet of two bytes is a count of silent samples, low byte first: 0x0372 is 882. Each
    // sample is 16 bits wide, so 1764 zero bytes come out.
    sound.append(QByteArray("\x72\x03", 2)); // 882 silent samples
    // Each ADPCM byte holds two 4-bit samples, so 100 bytes give 200 samples or 400 bytes.
    sound.append(QByteArray(100, '\x17'));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0][0].toByteArray(), QByteArray(2 * 882, '\0'));
    EXPECT_EQ(out[1][0].toByteArray().size(), 400);

    // Output is at 11025 samples a second. 16000 PCM bytes at 8000 Hz are 8000 samples, one
    // second, so 11025 come out. 4000 ADPCM bytes are also 8000 samples. At 22050 Hz the count is
    // halved: 2205 bytes are 4410 samples and give 2205.
    const struct
    {
        const char* codec;
        const char* options;
        int bytesIn;
        int samplesOut;
    } cases[] = {{"pcm ", "-rate=11025 -bits=16 -pcm ", 2000, 1000},
                 {"pcm ", "-rate=8000 -bits=16 -pcm ", 16000, 11025},
                 {"ima1", "-rate=8000 -bits=16 -ima1 ", 4000, 11025},
                 {"ima1", "-rate=22050", 2205, 2205}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        cAdpcmDecoder d;
        d.create(c.codec, c.options);
        qsizetype samples = 0;
        QObject::connect(&d, &cAdpcmDecoder::onData, [&](const QByteArray& b) { samples += b.size() / 2; });
        // Four packets to one decoder, so the resampler has to carry its position from one to the
        // next. The integer division turns 2205 into four times 551, one byte short, and the
        // tolerance of 2 below covers that.
        for (int i = 0; i < 4; ++i)
            d.append(QByteArray(c.bytesIn / 4, '\x11'));
        EXPECT_NEAR(double(samples), c.samplesOut, 2);
    }
}

// PCM at 8000 Hz keeps its pitch: a 1000 Hz tone has 11 samples a period after resampling.
TEST(VrcSoundDecoder, ResamplingKeepsThePitch)
{
    cAdpcmDecoder d;
    d.create("pcm", "-rate=8000");
    QByteArray pcm;
    // One second of the tone as 16-bit samples, low byte first. The cast to uint16_t keeps the
    // shift from dragging the sign along for negative values.
    for (int i = 0; i < 8000; ++i) {
        const auto v = int16_t(10000 * std::sin(2 * M_PI * 1000 * i / 8000.0));
        pcm.append(char(v & 0xff)).append(char(uint16_t(v) >> 8));
    }
    QByteArray out;
    QObject::connect(&d, &cAdpcmDecoder::onData, [&](const QByteArray& b) { out += b; });
    // The cut at byte 7000 falls between two samples but in the middle of the sound, so a
    // resampler that began anew with each packet would disturb the wave there.
    d.append(pcm.left(7000));
    d.append(pcm.mid(7000));
    const auto* s = reinterpret_cast<const int16_t*>(out.constData());
    int rising = 0;
    // Counts the steps from negative to non-negative. A sine has one in each period, so one second
    // at 1000 Hz gives about 1000.
    for (qsizetype i = 1; i < out.size() / 2; ++i)
        rising += s[i - 1] < 0 && s[i] >= 0;
    EXPECT_NEAR(rising, 1000, 2);
}

TEST(VrcTextDecoder, TextUpToTheNulOrEmptyWithoutACodec)
{
    cTextDecoder t;
    QSignalSpy out(&t, &cTextDecoder::onData);
    t.create("UTF-8");
    // The six Cyrillic letters take two bytes each in UTF-8; with the NUL and "junk" that makes
    // 17.
    t.append(QByteArray("Привет\0junk", 17));
    // An unknown encoding doesn't stop the output: the next append still sends a text, but an
    // empty one.
    t.create("no-such-encoding");
    t.append("abc");
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0][0].toString(), QString::fromUtf8("Привет"));
    EXPECT_EQ(out[1][0].toString(), QString());
}

TEST(VrcTimeDecoder, FormatsTheLocalTime)
{
    // 7 March 2013 05:05:07 UTC; the zone four hours east of UTC.
    const qint64 morning = QDateTime(QDate(2013, 3, 7), QTime(5, 5, 7), Qt::UTC).toSecsSinceEpoch();
    // The rules use the POSIX sign, where UTC-4 lies east, and "oo" prints the offset with the
    // usual sign, or nothing for zero. Hours, days and months have no leading zero, and YY gives
    // four digits. In the last row 9:05 local time less nine hours is 0:05, which the 12-hour form
    // shows as 12.
    const struct
    {
        const char* rule;
        const char* format;
        qint64 at;
        const char* text;
    } cases[] = {
        {"UTC-4", "UTCoo DD/MM/YY HH:mm:ss", morning, "UTC+4 7/3/2013 9:05:07"},
        {"UTC+3:30", "UTCoo HH:mm", morning, "UTC-3:30 1:35"},
        {"UTC+0UTC+0", "UTCoo|HH", morning, "UTC|5"},
        {"UTC-4", "HH:mm:ss tt", morning, "9:05:07 AM"},
        {"UTC-4", "HH:mm:ss tt hh", morning + 12 * 3600, "21:05:07 PM 9"},
        {"UTC-4", "hh", morning - 9 * 3600, "12"},
    };
    for (const auto& c : cases) {
        cTimeDecoder t;
        t.create(c.rule);
        t.setFormat(c.format, "AM", "PM");
        EXPECT_EQ(t.format(c.at), c.text) << c.rule << " " << c.format;
    }
}

TEST(VrcTimeDecoder, OneTextASecond)
{
    cTimeDecoder t;
    t.create("UTC+0");
    QSignalSpy out(&t, &cTimeDecoder::onData);
    // The first three times fall within second 1000 and give one text together; 1001000 begins the
    // next second and gives the other.
    t.append(1000000);
    t.append(1000400);
    t.append(1000999);
    t.append(1001000);
    EXPECT_EQ(out.size(), 2);
}
