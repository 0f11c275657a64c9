// First-generation (VRC) input turned into the VRC3 shape, and the KOI8-R text conversion
// checked against iconv.
#include "tests/bricks/parser/parserfixture.h"
#include "bricks/parser/vrcconvert.h"

#include "tests/support/testenv.h"

#include <QFile>
#include <QProcess>

using namespace testarchive;

namespace {

using Vrc = ParserFixture;

// Encodes Cyrillic text as KOI8-R: a letter's place in the table plus 0xC0 is its byte, so 'А' at
// place 33 gives 0xE1. Characters outside the table go through toLatin1, which keeps digits,
// blanks and '\r' as they are. A letter missing from the table, such as 'Ё', would come out as a
// zero byte, so new test texts must keep to the letters listed.
QByteArray koi8(const QString& text)
{
    // The test's own small table of the letters it uses, so that the check does not depend on
    // the converter under test.
    static const QString letters =
        QStringLiteral("юабцдефгхийклмнопярстужвьызшэщчъЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ");
    QByteArray out;
    for (QChar c : text) {
        const qsizetype i = letters.indexOf(c);
        out.append(i >= 0 ? char(0xC0 + i) : char(c.toLatin1()));
    }
    return out;
}

// Compares 253 of the 256 byte values with iconv in one go. NUL, '\r' and '\n' are left out
// because the converter treats them in its own way, which the last check covers.
TEST(Koi8, AgreesWithIconvAndTurnsLineBreaksIntoSpaces)
{
    if (!ovtest::haveTool(QStringLiteral("iconv")))
        GTEST_SKIP() << "iconv not installed";
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            all.append(char(b));
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("KOI8-R"),
                                          QStringLiteral("-t"), QStringLiteral("UTF-8")});
    ASSERT_TRUE(iconv.waitForStarted());
    iconv.write(all);
    // iconv reads until its input ends, so without this it would keep waiting and waitForFinished
    // would fail.
    iconv.closeWriteChannel();
    ASSERT_TRUE(iconv.waitForFinished());
    EXPECT_EQ(vrcconvert::koi8ToUtf8(all), iconv.readAllStandardOutput());

    // The size is given because the text holds a NUL. '\r' and '\n' each become a blank, hence two
    // between a and b, and the NUL ends the text, so c is dropped.
    EXPECT_EQ(vrcconvert::koi8ToUtf8(QByteArray("a\r\nb\0c", 6)), QByteArray("a  b"));
}

// One option text with the rate, the coding and the text expected afterwards. The last is needed
// because vrcSoundOptions works on the caller's array and may rewrite it.
struct TSoundCase
{
    const char* options;
    uint32_t rate;
    bool ima;
    const char* rewritten;
};
// GoogleTest finds this by argument type and shows the option text in its messages instead of the
// raw bytes of the struct.
void PrintTo(const TSoundCase& c, std::ostream* os)
{
    *os << '"' << c.options << '"';
}

class VrcSound : public ::testing::TestWithParam<TSoundCase>
{
};

TEST_P(VrcSound, OptionsGiveRateCodingAndNosndRewrite)
{
    const TSoundCase c = GetParam();
    QByteArray options(c.options);
    const vrcconvert::TVrcSound sound = vrcconvert::vrcSoundOptions(options);
    EXPECT_EQ(sound.rate, c.rate);
    EXPECT_EQ(sound.ima, c.ima);
    EXPECT_EQ(options, QByteArray(c.rewritten));
}

// Without usable options the result is 12000 Hz IMA. An option counts only with a blank after it,
// so "-pcm" at the very end changes nothing, and an unreadable rate is passed over for the next
// one. "-nosnd " forces 24000: an earlier rate option is cut out and " -rate=24000" appended,
// which leaves two blanks in a row.
INSTANTIATE_TEST_SUITE_P(
    Table, VrcSound,
    ::testing::Values(TSoundCase{"-rate=8000 -pcm ", 8000, false, "-rate=8000 -pcm "},
                      TSoundCase{"-pcm -rate=8000 ", 8000, false, "-pcm -rate=8000 "},
                      TSoundCase{"-rate  =  11025 -ima1 ", 11025, true, "-rate  =  11025 -ima1 "},
                      TSoundCase{"", 12000, true, ""},
                      TSoundCase{"-rate=8000", 12000, true, "-rate=8000"}, // no blank after the digits
                      TSoundCase{"-rate=abc -rate=16000 ", 16000, true, "-rate=abc -rate=16000 "},
                      TSoundCase{"-pcm", 12000, true, "-pcm"},
                      TSoundCase{"-nosnd ", 24000, true, "-nosnd  -rate=24000"},
                      TSoundCase{"-rate=8000 -nosnd -pcm ", 24000, false, "-nosnd -pcm  -rate=24000"}));

// Feeds a header whose descriptors each need a different change: a codec replaced according to the
// options, a text option renamed, and binary channel 253 turned into text. The same chunk then
// goes on with sound and video, to show that the rates read from the options are really used for
// timing.
TEST_F(Vrc, HeaderBecomesAVrc3Header)
{
    vrc3::TVrc3Header h;
    h.generation = vrc3::eGeneration::Vrc;
    h.name = koi8(QStringLiteral("Автобус\r7"));
    h.descriptors = {
        {0, vrc3::kStreamVideo, "mp4v", koi8(QStringLiteral("Камера")), "-width=352 "},
        {16, vrc3::kStreamSound, "audio", koi8(QStringLiteral("Звук")), "-rate=8000 -pcm "},
        {17, vrc3::kStreamSound, "xyz", "", "-rate = 16000 "},
        {128, vrc3::kStreamText, "", "Text", "-koi8 -x "},
        {253, vrc3::kStreamBinary, "", "GPS", "-koi8 "},
    };
    Offer(chunkPosition(0, 0), 100000);
    cStream s(h);
    Feed(s.take());
    const auto headers = ofKind(Down(), mk::kVRC3Header);
    ASSERT_EQ(headers.size(), 1u);
    const HDR_T& rec = *payloadOf<HDR_T>(headers[0]);
    EXPECT_EQ(rec.name, QStringLiteral("Автобус 7").toUtf8());
    EXPECT_EQ(rec.streams[0].name, QStringLiteral("Камера").toUtf8());
    EXPECT_EQ(rec.streams[16].codec, QByteArray("pcm "));
    // The input codec "xyz" is not kept: without "-pcm " the sound is IMA. The blanks around '='
    // in its rate are accepted and stay in the options.
    EXPECT_EQ(rec.streams[17].codec, QByteArray("ima1"));
    EXPECT_EQ(rec.streams[17].options, QByteArray("-rate = 16000 "));
    EXPECT_EQ(rec.streams[128].options, QByteArray("-utf8 -x "));
    EXPECT_EQ(rec.streams[253].type, vrc3::kStreamText);
    EXPECT_EQ(rec.streams[253].options, QByteArray("-utf8 "));
    EXPECT_EQ(rec.texts[1], QByteArray("utf8"));
    EXPECT_EQ(rec.texts[2], QByteArray("UTC+0"));
    // The sizes of a VRC3 header with the same content.
    vrc3::TVrc3Header same = vrc3::headerFromRecord(rec);
    // The sizes are worked out from the converted record, not from the input, because conversion
    // changes lengths: "Камера" takes 6 bytes in KOI8-R and 12 in UTF-8.
    EXPECT_EQ(rec.descriptorSize, same.descriptorSize);
    EXPECT_EQ(rec.textSize, same.textSize);

    // The sound options time the chunk: each video record carries the furthest sound so far.
    // 16: 1,600 bytes of 16-bit PCM at 8000 Hz, 100 ms; 17: 1,600 bytes of IMA at 16000 Hz, 200 ms.
    s.index(100).record(16, filled(1600, 1)).record(0, filled(10, 2));
    // Each sound channel counts from the start of the chunk on its own, so the second video record
    // gets 200 and not 100 + 200.
    s.record(17, filled(1600, 3)).record(0, filled(10, 4)).end();
    Feed(s.take());
    const auto video = ofKind(Down(), mk::kVRC3Video);
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(payloadOf<DATA_T_VIDEO>(video[0])->timeOffset, 100);
    EXPECT_EQ(payloadOf<DATA_T_VIDEO>(video[1])->timeOffset, 200);
}

// The header test gives channel 253 a binary descriptor; here the standard header is used as it
// stands, and 253 must come out as text again.
TEST_F(Vrc, ChannelWithoutDescriptorStillBecomesText)
{
    vrc3::TVrc3Header h = standardHeader(vrc3::eGeneration::Vrc);
    Offer(chunkPosition(0, 0), 100000);
    cStream s(h);
    Feed(s.take());
    const auto headers = ofKind(Down(), mk::kVRC3Header);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(payloadOf<HDR_T>(headers[0])->streams[253].type, vrc3::kStreamText);
}

// A name of 39 bytes makes a block of 48 whose byte 4 says 40, so 8 bytes are not counted in that
// length. Taking 40 for the whole size would send the header too early; feeding 47 bytes and then
// the last one catches this.
TEST_F(Vrc, HeaderOfFortyBytesWaitsForFortyEight)
{
    vrc3::TVrc3Header h;
    h.generation = vrc3::eGeneration::Vrc;
    h.name = QByteArray(39, 'n');
    cStream s(h);
    const QByteArray block = s.take();
    ASSERT_EQ(block.size(), 48);
    ASSERT_EQ(uint8_t(block[4]), 40);
    Offer(chunkPosition(0, 0), 100000);
    Feed(block.left(47));
    EXPECT_TRUE(Down().empty());
    Feed(block.right(1));
    EXPECT_EQ(ofKind(Down(), mk::kVRC3Header).size(), 1u);
}

// Runs one chunk with every kind of record through the parser. The video records depend on what
// came before them: the sound sets their time offset and the values on channel 192 set their low
// flag bits.
TEST_F(Vrc, RecordsGetVrc3HeadsTimesAndUtf8Texts)
{
    vrc3::TVrc3Header h = standardHeader(vrc3::eGeneration::Vrc);
    h.descriptors.append({192, vrc3::kStreamBinary, "", "Values", ""});
    cStream s(h);
    s.index(100);
    s.record(16, filled(400, 1));                     // IMA: 800 samples at 8000 Hz, 100 ms
    s.record(192, QByteArray("\x00\x48\x01\x10", 4)); // channel 0 value 0x48, channel 1 value 0x10
    s.record(0, filled(10, 2), 0, 0, 0x01);           // flag bit 0 set
    // The bytes are the low one first, 0x1F40 = 8000. Taken as IMA data they would be only 4
    // samples, and the second video record would stay near 100 ms.
    s.record(16, QByteArray("\x40\x1F", 2));          // a count of 8000 samples: 1100 ms in all
    s.record(0, filled(12, 3), 0, 0, 0x00);
    // The line break must become two blanks, and nothing from the NUL on may reach the output.
    s.record(128, koi8(QStringLiteral("Привет\r\nмир")) + QByteArray("\0junk", 5));
    s.end();
    Offer(chunkPosition(0, 0), 100000);
    Feed(s.take());
    const auto down = Down();

    const auto video = ofKind(down, mk::kVRC3Video);
    ASSERT_EQ(video.size(), 2u);
    const struct
    {
        uint8_t flags;
        uint16_t offset;
        uint8_t frameType;
        QByteArray bytes;
    } expected[] = {{0xC0 | 0x09, 100, 0, filled(10, 2)}, {0xC0 | 0x20 | 0x09, 1100, 1, filled(12, 3)}};
    // The low bits 0x09 fit channel 0's value 0x48 divided by 8 (72 / 8 = 9). A source flag with
    // bit 0 set gives frame type 0; with it clear, the type is 1 and 0x20 is added.
    for (size_t i = 0; i < 2; ++i) {
        const DATA_T_VIDEO head = *payloadOf<DATA_T_VIDEO>(video[i]);
        const DATA_T_VIDEO* v = &head;
        // The length counts the picture bytes alone, although the head before them is 8 bytes
        // long.
        EXPECT_EQ(v->length, expected[i].bytes.size());
        EXPECT_EQ(v->flags, expected[i].flags) << i;
        EXPECT_EQ(v->channel, 0);
        EXPECT_EQ(v->timeOffset, expected[i].offset) << i;
        EXPECT_EQ(v->frameType, expected[i].frameType) << i;
        EXPECT_EQ(v->reserved, 0);
        EXPECT_EQ(extraBytes(video[i], 8), expected[i].bytes);
    }
    const auto text = ofKind(down, mk::kVRC3Text);
    ASSERT_EQ(text.size(), 1u);
    const QByteArray utf8 = QStringLiteral("Привет  мир").toUtf8();
    // Here the closing NUL is counted: 20 bytes of UTF-8 give a length of 21.
    EXPECT_EQ(recordHead(text[0])->length, utf8.size() + 1);
    EXPECT_EQ(extraBytes(text[0], 4), utf8 + QByteArray(1, '\0'));
    const auto finish = ofKind(down, mk::kTagFinish);
    ASSERT_EQ(finish.size(), 1u);
    // The chunk starts at 100 s and its sound lasts 1100 ms; 101100 taken up to the next whole
    // second is 102000.
    EXPECT_EQ(tagTime(finish[0]), 102000u);
}

} // namespace

namespace {

// An empty record has no NUL to stop at, yet the output still needs its closing one, so the length
// is 1 and not 0.
TEST_F(Vrc, EmptyTextRecordBecomesALoneNul)
{
    cStream s(standardHeader(vrc3::eGeneration::Vrc));
    s.index(100).record(128, QByteArray()).end();
    Offer(chunkPosition(0, 0), 100000);
    Feed(s.take());
    const auto text = ofKind(Down(), mk::kVRC3Text);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(recordHead(text[0])->length, 1);
    EXPECT_EQ(extraBytes(text[0], 4), QByteArray(1, '\0'));
}

} // namespace
