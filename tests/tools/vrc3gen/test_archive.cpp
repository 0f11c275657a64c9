// vrc3gen's archives as a whole: header, chunks, text, GPS, raw binary data and events, the first
// generation's layout, the faults it makes on request, its determinism and the sample archive.
#include "tests/tools/vrc3gen/archivereader.h"

#include "bricks/messages/container/headerblock.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using vrc3::cVrc3StreamReader;
using eItem = cVrc3StreamReader::eItem;

QString temp(const QString& name)
{
    return ovtest::tempDir() + "/" + name;
}

// The %1 in a text stands for the record's number from zero, so the fifth record reads "Stop 4".
// The event is given as channel, time in milliseconds and text.
const QStringList kSideChannels{"--text",  "128:Stop %1",        "--gps",   "--binary", "252",
                                "--event", "250:4500:Door open", "--sound", "16:ima"};

TEST(Vrc3Gen, HeaderChunksAndSideChannels)
{
    // No duration is given, so this also pins the default length: three chunks of three seconds,
    // with nine text records and nine binary ones.
    const QString out = temp("side.vrc3");
    ASSERT_TRUE(runGen(
        kSideChannels + QStringList{"--zone", "UTC+3", "--name", "Bus", "--start", "1600000000"}, out));
    const TReadArchive a = readArchive(out);
    ASSERT_EQ(a.header.generation, vrc3::eGeneration::Vrc3);
    EXPECT_EQ(a.header.name, "Bus");
    const HDR_T rec = vrc3::headerRecord(a.header);
    EXPECT_EQ(rec.streams[16].type, vrc3::kStreamSound);
    EXPECT_EQ(rec.streams[128].type, vrc3::kStreamText);
    EXPECT_EQ(rec.streams[250].type, vrc3::kStreamText);
    EXPECT_EQ(rec.streams[252].type, vrc3::kStreamBinary);
    // Channel 253 appears in no argument; it is where --gps puts its sentences.
    EXPECT_EQ(rec.streams[253].type, vrc3::kStreamText);
    ASSERT_EQ(a.header.texts.size(), 8);
    // The index stored with a header text counts from 1, while the list counts from 0.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(a.header.texts[i].index, i + 1);
    EXPECT_EQ(rec.texts[1], "utf8");
    EXPECT_EQ(rec.texts[2], "UTC+3");

    ASSERT_EQ(a.indexes.size(), 3u);
    // Chunk times are in seconds: 1600000000, 1600000003 and 1600000006.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(a.indexes[k].time, 1600000000u + 3 * k);

    const auto& texts = a.records.at(128);
    ASSERT_EQ(texts.size(), 9u);
    // Length 7 takes in the terminating zero that the literal brings along, so the stored text
    // must end in one.
    EXPECT_EQ(texts[4].bytes, QByteArray("Stop 4", 7));
    // Text 4 belongs to second 4, and 4 / 3 = 1 gives the second chunk.
    EXPECT_EQ(texts[4].chunk, 1);
    const auto& binary = a.records.at(252);
    ASSERT_EQ(binary.size(), 9u);
    EXPECT_EQ(uint8_t(binary[2].bytes[0]), 32);
    const auto& events = a.records.at(250);
    ASSERT_EQ(events.size(), 1u);
    // 4500 ms lies between 3000 and 6000, hence chunk 1.
    EXPECT_EQ(events[0].chunk, 1);
    EXPECT_EQ(events[0].bytes, QByteArray("Door open", 10));
}

// The sentences the GPS exporter reads: its pattern, a correct checksum, minutes with four decimals.
TEST(Vrc3Gen, GpsSentencesAreValidNmea)
{
    // Six seconds give six records, one a second. The fixed start time makes the time and date in
    // the sentences predictable.
    const QString out = temp("gps.vrc3");
    ASSERT_TRUE(runGen({"--gps", "--duration", "6000", "--start", "1700000000"}, out));
    const TReadArchive a = readArchive(out);
    const auto& records = a.records.at(253);
    ASSERT_EQ(records.size(), 6u);
    // Group 1 is the sentence type, group 2 the fields and group 3 the two checksum digits
    // compared below.
    static const QRegularExpression sentence(
        R"([^$]*\$(GPGGA|GPRMC|PGRME)([0-9.,AENMSW+-]+)\*([0-9ABCDEF]{2,2}))");
    for (size_t s = 0; s < records.size(); ++s) {
        const QByteArray text = records[s].bytes;
        ASSERT_TRUE(text.endsWith('\0'));
        // The closing zero goes first, otherwise it would form the third part. Splitting at LF
        // then leaves two sentences and an empty tail, which makes 3.
        const QList<QByteArray> lines = text.chopped(1).split('\n');
        ASSERT_EQ(lines.size(), 3); // two sentences, each ending in CR LF
        for (int i = 0; i < 2; ++i) {
            // The split removed LF only; this takes off the CR.
            const QByteArray line = lines[i].chopped(1);
            const auto m = sentence.match(QString::fromLatin1(line));
            ASSERT_TRUE(m.hasMatch()) << line.constData();
            uint8_t sum = 0;
            // The checksum is the XOR of the characters between '$' and '*', both left out. With
            // '*' at index 5, mid(1, 4) covers indexes 1 to 4.
            for (char c : line.mid(1, line.indexOf('*') - 1))
                sum ^= uint8_t(c);
            EXPECT_EQ(m.captured(3).toInt(nullptr, 16), sum) << line.constData();
            const QList<QByteArray> f = line.split(',');
            // Field 0 is the sentence name and field 1 the time. The longitude stands two fields
            // after the latitude, with the hemisphere letter between them.
            const int lat = i == 0 ? 3 : 2; // GPRMC carries the status first
            // Latitude has two digits of degrees and two of whole minutes; longitude has three
            // digits of degrees, hence \d{5} in the second check.
            EXPECT_TRUE(QRegularExpression(R"(^\d{4}\.\d{4}$)").match(QString(f[lat])).hasMatch())
                << line.constData();
            EXPECT_TRUE(QRegularExpression(R"(^\d{5}\.\d{4}$)").match(QString(f[lat + 2])).hasMatch());
        }
        // 22:13:20 UTC on 14 November 2023, a second a record.
        EXPECT_TRUE(lines[0].startsWith("$GPRMC,2213" + QByteArray::number(20 + s) + ".00,A,5545.0"));
        // The date field is day, month and two-digit year.
        EXPECT_TRUE(lines[0].contains(",141123,"));
    }
}

TEST(Vrc3Gen, FirstGenerationLayout)
{
    // The same generator options as for the newer format, with --format vrc. The checks below show
    // what differs: no header texts, a common codec name for sound, KOI8-R text and no video head.
    const QString out = temp("old.vrc");
    ASSERT_TRUE(runGen(
        {"--format", "vrc", "--video", "0:mpeg4:160x120:5", "--sound", "16:pcm", "--text", "130:Привет"},
        out));
    const TReadArchive a = readArchive(out);
    ASSERT_EQ(a.header.generation, vrc3::eGeneration::Vrc);
    EXPECT_TRUE(a.header.texts.isEmpty());
    const HDR_T rec = vrc3::headerRecord(a.header);
    // The descriptor's codec says just "audio" here; the actual coding is named in the options.
    EXPECT_EQ(rec.streams[16].codec, "audio");
    EXPECT_EQ(rec.streams[16].options, "-rate=8000 -bits=16 -pcm ");
    // The argument arrives as Unicode, but this layout stores one byte a letter: six for the word
    // checked below, and a closing zero as the seventh.
    EXPECT_EQ(rec.streams[130].options, "-koi8 ");
    ASSERT_EQ(a.indexes.size(), 3u);
    for (const auto& idx : a.indexes) {
        EXPECT_EQ(idx.generation, vrc3::eGeneration::Vrc);
        EXPECT_EQ(idx.blockSize(), 12u);
    }
    for (const TReadRecord& r : a.records.at(0))
        EXPECT_FALSE(r.hasVideoHead);
    // KOI8-R: "Привет" is F0 D2 C9 D7 C5 D4.
    EXPECT_EQ(a.records.at(130)[0].bytes, QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4", 7));
}

TEST(Vrc3Gen, ArchiveHeaderBlocksCoverTheirChunksRecords)
{
    // Two channels feed every chunk, so the length in an archive header has to add up records of
    // both.
    const QString out = temp("adr.vrc3");
    ASSERT_TRUE(
        runGen({"--text", "128:x", "--sound", "16:ima", "--archive-headers", "--index-items", "3"}, out));
    const TReadArchive a = readArchive(out);
    ASSERT_EQ(a.archiveHeaders.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const auto& [offset, adr] = a.archiveHeaders[k];
        // The unary plus hands gtest a plain value; without it the macro would bind a reference to
        // the field itself.
        EXPECT_EQ(+adr.secondWord, k);
        EXPECT_EQ(+adr.time, 1700000000u + 3 * k);
        // A block reaches from its offset over 20 bytes and its length. It has to end 16 bytes
        // before the next archive header or, for the last chunk, exactly at the end of the file,
        // so length may leave nothing out.
        const size_t next = k + 1 < 3 ? a.archiveHeaders[k + 1].first - 16 : size_t(a.file.size());
        EXPECT_EQ(offset + 20 + adr.length, next);
        EXPECT_EQ(a.indexes[k].items.size(), 3u);
    }
}

// One way of spoiling an archive. The name selects the checks in the test, and also goes into file
// names and the gtest name, so it must hold only letters, digits and underscores.
struct Fault
{
    const char* name;
    // Added after the arguments of the clean archive, so that the two archives differ by the fault
    // alone.
    QStringList args;
};

class Faults : public ::testing::TestWithParam<Fault>
{
};

// Builds the same archive twice, clean and with the fault, and compares what the reader gets out
// of both. The clean one serves as the expected value, so no byte counts of whole archives are
// written down here.
TEST_P(Faults, WalkShowsTheFaultAndKeepsEveryWholeRecord)
{
    // 6000 ms make two chunks, so a fault can also fall between chunks.
    const QStringList base{"--text", "128:t%1", "--sound", "16:ima", "--duration", "6000"};
    const QString clean = temp(QString("clean-%1.vrc3").arg(GetParam().name));
    const QString bad = temp(QString("%1.vrc3").arg(GetParam().name));
    ASSERT_TRUE(runGen(base, clean));
    ASSERT_TRUE(runGen(base + GetParam().args, bad));
    const TReadArchive c = readArchive(clean);
    const TReadArchive b = readArchive(bad);

    const QString name = GetParam().name;
    if (name == "garbage") {
        int skipped = 0;
        for (const auto& item : b.items)
            if (item.kind == eItem::Skipped) {
                // Each run of junk must come back as one item of exactly the 23 bytes asked for.
                EXPECT_EQ(item.size, 23u);
                ++skipped;
            }
        EXPECT_EQ(skipped, 2); // before the header and before the second chunk
        // Equal contents show that the reader found its place again after the junk and lost no
        // record.
        EXPECT_EQ(b.joined(128), c.joined(128));
        EXPECT_EQ(b.joined(16), c.joined(16));
    } else {
        // back() on an empty vector is undefined, so this has to stop the test.
        ASSERT_FALSE(b.items.empty());
        // Both remaining faults spoil the end of the file, so the walk must close with a Truncated
        // item.
        EXPECT_EQ(b.items.back().kind, eItem::Truncated);
        if (name == "truncate") {
            EXPECT_EQ(b.file.size(), c.file.size() - 5);
            // The five missing bytes may not cost a text record. Channel 16 is not compared, as
            // the cut may fall into its last record.
            EXPECT_EQ(b.records.at(128).size(), c.records.at(128).size());
        } else {
            // The overrun is added behind a complete archive: the clean file is an exact prefix,
            // and the Truncated item begins where that prefix ends.
            EXPECT_EQ(b.file.left(c.file.size()), c.file);
            EXPECT_EQ(b.items.back().offset, size_t(c.file.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Faults,
                         ::testing::Values(Fault{"garbage", {"--garbage", "23"}},
                                           Fault{"truncate", {"--truncate", "5"}},
                                           Fault{"overrun", {"--overrun"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the generator twice with side channels, three cameras, activity and split records, and
// compares the files byte for byte. Anything taken from the clock or from an unseeded random
// source would show up here.
TEST(Vrc3Gen, SameArgumentsSameBytes)
{
    // GTEST_SKIP returns from the test body, so nothing after it runs without the tool.
    if (!ovtest::haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed";
    const QStringList args =
        kSideChannels + QStringList{"--video",          "0:h264:128x96:5", "--video",
                                    "1:mpeg4:128x96:5", "--video",         "2:mjpeg:128x96:5",
                                    "--activity",       "--piece",         "500"};
    ASSERT_TRUE(runGen(args, temp("d1.vrc3")));
    ASSERT_TRUE(runGen(args, temp("d2.vrc3")));
    QFile f1(temp("d1.vrc3")), f2(temp("d2.vrc3"));
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
    EXPECT_EQ(f1.readAll(), f2.readAll());
}

TEST(Vrc3Gen, BadArgumentsAreRefused)
{
    const QString out = temp("refused.vrc3");
    // An unknown codec, a channel out of range, a text without its colon and a negative duration,
    // then no output path at all and one argument too many.
    const QList<QStringList> cases{{"--video", "0:vp9", out},
                                   {"--sound", "300:ima", out},
                                   {"--text", "nocolon", out},
                                   {"--duration", "-5", out},
                                   {},
                                   {out, "extra"}};
    for (const QStringList& args : cases) {
        // runGen is no use here because it fails the test on any exit code but 0.
        const auto r = ovtest::run("vrc3gen", args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
    }
    // Refusal has to come before the output is opened, otherwise an empty file would stay behind.
    EXPECT_FALSE(QFile::exists(out));
}

// Checks the archive that --sample makes: no skipped bytes, all channels declared, and three
// cameras whose streams ffprobe can decode to the expected number of frames.
TEST(Vrc3Gen, SampleArchiveOfTheRunCommand)
{
    if (!ovtest::haveTool("ffmpeg") || !ovtest::haveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const QString out = temp("sample.vrc3");
    ASSERT_TRUE(runGen({"--sample"}, out));
    const TReadArchive a = readArchive(out);
    for (const auto& item : a.items)
        EXPECT_NE(item.kind, eItem::Skipped);
    ASSERT_EQ(a.indexes.size(), 10u);
    const HDR_T rec = vrc3::headerRecord(a.header);
    for (int ch : {0, 1, 2})
        EXPECT_EQ(rec.streams[ch].type, vrc3::kStreamVideo);
    for (int ch : {16, 128, 250, 252, 253})
        EXPECT_NE(rec.streams[ch].type, 0) << ch;
    EXPECT_EQ(rec.texts[2], "UTC+3");

    const struct
    {
        int channel;
        const char* format;
        // Over ten chunks, 360 frames are 36 a chunk and 150 are 15.
        int frames;
    } cams[] = {{0, "h264", 360}, {1, "m4v", 360}, {2, "mjpeg", 150}};
    for (const auto& cam : cams) {
        const QString es = temp(QString("sample-%1.es").arg(cam.channel));
        QFile f(es);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(a.joined(cam.channel));
        // Closing flushes QFile's buffer; ffprobe reads the file by name and would miss the tail
        // otherwise.
        f.close();
        // The first count comes from the container and the second from the decoder, so both a lost
        // record and an undecodable frame are caught.
        EXPECT_EQ(int(a.records.at(cam.channel).size()), cam.frames);
        EXPECT_EQ(ffprobeFrameCount(es, cam.format), cam.frames) << cam.channel;
    }
    // Activity values in the video records' flags.
    bool active = false;
    // Only the low five bits of the flags are looked at, and one record with a value there is
    // enough.
    for (const TReadRecord& r : a.records.at(1))
        active = active || (r.flags & 0x1F) != 0;
    EXPECT_TRUE(active);
}

} // namespace
