// The sound, raw binary and text stream bricks: configurations, record timing by the latest video
// offset, joining, text encodings and kinds.
#include "bricks/streams/rawbinary/rawbinarystream.h"
#include "bricks/streams/sound/soundstream.h"
#include "tests/bricks/streams/streamfixture.h"
#include "bricks/streams/text/textstream.h"

using namespace streamtest;
using testarchive::filled;

namespace {

// Not a multiple of 3000, so a time rounded to a grid of 3000 would differ from one counted from
// the chunk start.
constexpr uint64_t T0 = 1'700'000'000'000;

// Keeps the standard header's entries and appends one for the channel under test. texts[0] is the
// archive-wide encoding, which the text stream falls back on when its own entry has no options.
vrc3::TVrc3Header headerWith(uint8_t channel, uint8_t type, const QByteArray& codec,
                             const QByteArray& options, const QByteArray& encoding = "utf8")
{
    vrc3::TVrc3Header h = testarchive::standardHeader();
    h.descriptors.append({channel, type, codec, "Ch", options});
    h.texts[0].text = encoding;
    return h;
}

// ---- sound

using Sound = StreamFixture<CVrc3StreamSound>;

struct TSoundCfgCase
{
    const char* codec;
    const char* options;
    uint32_t format, rate, bytesPerSample;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failing case would be shown as raw bytes.
void PrintTo(const TSoundCfgCase& c, std::ostream* os)
{
    *os << c.codec << "_" << c.options;
}

// Joins the fixture with the parameter source, so that a TEST_P body can use both Make and
// GetParam.
class SoundConfig : public StreamFixture<CVrc3StreamSound>,
                    public ::testing::WithParamInterface<TSoundCfgCase>
{
};

// The header alone must bring out the configuration: no request or chunk is sent before Down is
// read.
TEST_P(SoundConfig, ComesFromTheEntry)
{
    const TSoundCfgCase c = GetParam();
    Make(17);
    Header(headerWith(17, vrc3::kStreamSound, c.codec, c.options));
    const auto cfg = ofKind(Down(), mk::kStreamConfig);
    ASSERT_EQ(cfg.size(), 1u);
    const TSoundStreamCfg r = *payloadOf<TSoundStreamCfg>(cfg[0]);
    EXPECT_EQ(r.cfgClass, mk::kSoundCfg);
    EXPECT_EQ(r.outputFormat, c.format);
    EXPECT_EQ(r.outputKind, mk::kCodedSound);
    EXPECT_EQ(r.chunkDuration, 3000u);
    EXPECT_EQ(r.sampleRate, c.rate);
    EXPECT_EQ(r.bytesPerSample, c.bytesPerSample);
    EXPECT_EQ(r.channels, 1u);
}

// The codec text becomes the format with its first character in the lowest byte, and a short text
// leaves the upper bytes zero: "ad" gives 0x6461. Bits are divided by 8 and rounded down, so 12
// gives 1. A missing or unreadable number gives 0, and the order of the options does not matter.
INSTANTIATE_TEST_SUITE_P(
    Table, SoundConfig,
    ::testing::Values(TSoundCfgCase{"ima1", "-rate=8000 -bits=16 ", FOURCC("ima1"), 8000, 2},
                      TSoundCfgCase{"pcm ", "-bits=16 -rate=11025", FOURCC("pcm "), 11025, 2},
                      TSoundCfgCase{"ima1", "-rate=8000 ", FOURCC("ima1"), 8000, 0},
                      TSoundCfgCase{"ima1", "-rate=x -bits=12 ", FOURCC("ima1"), 0, 1},
                      TSoundCfgCase{"ad", "", 0x6461, 0, 0}));

// The request comes before the header and still counts, since the chunk sent later is released.
// The sound record sent before the header is lost, and so is the one for channel 17.
TEST_F(Sound, RecordsNeedAHeaderTheirChannelAndAreJoined)
{
    Make(16);
    Request(T0);
    Data(recordBlock(mk::kVRC3Sound, 16, filled(10, 1)));
    Header();
    Chunk(T0,
          {recordBlock(mk::kVRC3Sound, 17, filled(10, 2)), recordBlock(mk::kVRC3Sound, 16, filled(60, 3), 2),
           recordBlock(mk::kVRC3Sound, 16, filled(20, 4), 1, 0, 0, 0x13)});
    const auto down = Down();
    const auto sound = ofKind(down, mk::kCodedSound);
    ASSERT_EQ(sound.size(), 1u);
    // The first piece of 60 bytes and the last of 20 come out as one block of 80.
    EXPECT_EQ(extraBytes(sound[0], sizeof(TSoundData)), filled(60, 3) + filled(20, 4));
    const TSoundData info = *payloadOf<TSoundData>(sound[0]);
    EXPECT_EQ(info.sampleRate, 8000u);
    EXPECT_EQ(info.bytesPerSample, 2u);
    EXPECT_EQ(info.channels, 1u);
    EXPECT_EQ(info.value5, 0u); // the first piece's head
    EXPECT_EQ(payloadOf<TStreamTag>(ofKind(down, mk::kTagStart)[0])->streamKind, 2u);
}

// Records are timed at the chunk start plus the latest video record's offset, whatever its channel.
struct TTimingCase
{
    uint8_t frameType;
    uint16_t offset;
    // With 1, recordBlock writes no video head, so offset and frameType are not in the block at
    // all and the expected shift stays 0.
    uint8_t pieceClass;
    uint64_t expected; // after T0
};
void PrintTo(const TTimingCase& c, std::ostream* os)
{
    *os << "type" << int(c.frameType) << "_offset" << c.offset << "_piece" << int(c.pieceClass);
}

const TTimingCase kTimingCases[] = {
    {1, 3500, 3, 500},  // frame types 0-3: modulo 3000
    {5, 3500, 3, 3500}, // higher frame types: as they are
    {0, 1200, 2, 1200}, // a first piece counts
    {0, 1200, 1, 0},    // a last piece does not
};

class SoundTiming : public StreamFixture<CVrc3StreamSound>, public ::testing::WithParamInterface<TTimingCase>
{
};
// One sound record goes before the video record and one after it. The first must keep the chunk
// start, the second must move: offset 3500 with frame type 1 gives T0 + 500, with type 5 it gives
// T0 + 3500, past the chunk's 3000. The video is on channel 7, not the stream's own 16.
TEST_P(SoundTiming, FollowsTheLatestVideoRecord)
{
    const TTimingCase c = GetParam();
    Make(16);
    Header();
    Request(T0);
    Chunk(T0, {recordBlock(mk::kVRC3Sound, 16, filled(8, 1)),
               recordBlock(mk::kVRC3Video, 7, filled(8, 2), c.pieceClass, c.offset, c.frameType),
               recordBlock(mk::kVRC3Sound, 16, filled(8, 3))});
    const auto sound = ofKind(Down(), mk::kCodedSound);
    ASSERT_EQ(sound.size(), 2u);
    EXPECT_EQ(payloadOf<TSoundData>(sound[0])->time, T0);
    EXPECT_EQ(payloadOf<TSoundData>(sound[1])->time, T0 + c.expected);
}
INSTANTIATE_TEST_SUITE_P(Table, SoundTiming, ::testing::ValuesIn(kTimingCases));

// ---- raw binary

using RawBinary = StreamFixture<cVRC3RawBinaryStream>;

TEST_F(RawBinary, ConfigurationTimingJoiningAndReset)
{
    Make(252);
    Header();
    auto down = Down();
    const auto cfg = ofKind(down, mk::kStreamConfig);
    ASSERT_EQ(cfg.size(), 1u);
    const TBinaryStreamCfg c = *payloadOf<TBinaryStreamCfg>(cfg[0]);
    // Raw binary announces itself under the text configuration class; what tells it apart is the
    // output kind.
    EXPECT_EQ(c.cfgClass, mk::kTextCfg);
    EXPECT_EQ(c.outputFormat, mk::kFormatMany);
    EXPECT_EQ(c.outputKind, mk::kRawBinary);
    EXPECT_EQ(c.chunkDuration, 3000u);

    Request(T0);
    // The video offset 2500 is below 3000 and passes the modulo unchanged, so the joined record is
    // timed T0 + 2500. The record of channel 251 is left out.
    Chunk(T0, {recordBlock(mk::kVRC3Video, 0, filled(8, 1), 3, 2500, 1),
               recordBlock(mk::kVRC3Binary, 252, filled(16, 2), 2),
               recordBlock(mk::kVRC3Binary, 252, filled(16, 3), 1),
               recordBlock(mk::kVRC3Binary, 251, filled(16, 4))});
    down = Down();
    const auto data = ofKind(down, mk::kRawBinary);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(payloadOf<TRawBinaryData>(data[0])->time, T0 + 2500);
    EXPECT_EQ(extraBytes(data[0], sizeof(TRawBinaryData)), filled(16, 2) + filled(16, 3));
    EXPECT_EQ(payloadOf<TStreamTag>(ofKind(down, mk::kTagFinish)[0])->streamKind, 4u);

    // The reset stops the clock at its time: a record before the next start tag is read at 0.
    Notify(resetBlock(0, kPlayForward, 1));
    // Throws away what the reset itself sent down, so that the next Down holds only the new
    // record's output.
    Down();
    Request(0);
    // No header is sent again, so the record also shows that the brick keeps working on the
    // earlier one after a reset. A leftover chunk start or the offset 2500 would show up in its
    // time.
    Data(recordBlock(mk::kVRC3Binary, 252, filled(16, 5)));
    Data(tagBlock(mk::kTagFinish, 3000));
    const auto after = ofKind(Down(), mk::kRawBinary);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(payloadOf<TRawBinaryData>(after[0])->time, 0u);
}

// ---- text

using Text = StreamFixture<CVRC3StreamText>;

// options belong to the channel's entry and archiveEncoding to the whole archive; announced is the
// text that the configuration must carry.
struct TEncodingCase
{
    const char* options;
    const char* archiveEncoding;
    uint32_t fourcc;
    const char* announced;
};
void PrintTo(const TEncodingCase& c, std::ostream* os)
{
    *os << '"' << c.options << "\"_\"" << c.archiveEncoding << '"';
}

class TextEncoding : public StreamFixture<CVRC3StreamText>,
                     public ::testing::WithParamInterface<TEncodingCase>
{
};

// The text is passed on unchanged even when it is not recognised and the format falls back to
// UTF-8.
TEST_P(TextEncoding, IsAnnouncedByExactName)
{
    const TEncodingCase c = GetParam();
    Make(130);
    Header(headerWith(130, vrc3::kStreamText, "", c.options, c.archiveEncoding));
    const auto cfg = ofKind(Down(), mk::kStreamConfig);
    ASSERT_EQ(cfg.size(), 1u);
    const TTextStreamCfg& r = *payloadOf<TTextStreamCfg>(cfg[0]);
    EXPECT_EQ(r.cfgClass, mk::kTextCfg);
    EXPECT_EQ(r.outputFormat, c.fourcc);
    EXPECT_EQ(r.outputKind, mk::kEncodedText);
    EXPECT_EQ(r.chunkDuration, 3000u);
    EXPECT_EQ(r.options, QByteArray(c.announced));
}

// The whole text must match: "-koi8" selects KOI8, but "-koi8 " with a trailing space, or "-koi8r"
// followed by another option, gives UTF-8. The archive's text is held to the same rule, so "koi8r"
// without the dash gives UTF-8 too. It is used in the rows where the channel's options are empty.
INSTANTIATE_TEST_SUITE_P(Table, TextEncoding,
                         ::testing::Values(TEncodingCase{"-koi8r", "utf8", mk::kFormatKoi8, "-koi8r"},
                                           TEncodingCase{"-koi8", "utf8", mk::kFormatKoi8, "-koi8"},
                                           TEncodingCase{"-koi8r -x=1", "utf8", mk::kFormatUtf8,
                                                         "-koi8r -x=1"},
                                           TEncodingCase{"-koi8 ", "utf8", mk::kFormatUtf8, "-koi8 "},
                                           TEncodingCase{"-utf-8", "utf8", mk::kFormatUtf8, "-utf-8"},
                                           TEncodingCase{"", "-koi8r", mk::kFormatKoi8, "-koi8r"},
                                           TEncodingCase{"", "koi8r", mk::kFormatUtf8, "koi8r"}));

// An unchanged header must not announce the configuration twice, but after a reset the next record
// has to bring it out again, without a new header.
TEST_F(Text, RepeatedHeaderIsQuietAndAResetAnnouncesAgainBeforeTheNextRecord)
{
    Make(128);
    Header();
    EXPECT_EQ(ofKind(Down(), mk::kStreamConfig).size(), 1u);
    Header();
    EXPECT_TRUE(ofKind(Down(), mk::kStreamConfig).empty());

    Notify(resetBlock(T0, kPlayForward, 1));
    Down();
    Request(T0);
    Data(tagBlock(mk::kTagStart, T0));
    // The size 6 takes in the terminating zero of "hello".
    Data(recordBlock(mk::kVRC3Text, 128, QByteArray("hello", 6)));
    const auto down = Down();
    // The order matters: the start tag alone does not trigger the announcement, the first record
    // does, and the configuration goes out ahead of that record's text.
    EXPECT_EQ(kindsOf(down), (std::vector<uint32_t>{mk::kTagStart, mk::kStreamConfig, mk::kEncodedText}));
    // The reset forgot the channel's own option: the archive's encoding text stands in.
    EXPECT_EQ(payloadOf<TTextStreamCfg>(down[1])->options, QByteArray("utf8"));
    const TStreamTag start = *payloadOf<TStreamTag>(down[0]);
    EXPECT_EQ(start.streamKind, 1u);
    // tagBlock set neither field, so both were filled in by the stream.
    EXPECT_EQ(start.channel, 128u);
}

struct TKindCase
{
    int channel;
    uint32_t textKind;
};
void PrintTo(const TKindCase& c, std::ostream* os)
{
    *os << "channel" << c.channel;
}
class TextKind : public StreamFixture<CVRC3StreamText>, public ::testing::WithParamInterface<TKindCase>
{
};

// The kind follows from the channel number alone, as the header entry and the records are
// otherwise the same in each case. The text is timed like sound, by the video offset before it: T0
// + 700.
TEST_P(TextKind, DependsOnTheChannel)
{
    const TKindCase c = GetParam();
    Make(c.channel);
    Header(headerWith(uint8_t(c.channel), vrc3::kStreamText, "", "-utf8 "));
    Request(T0);
    Chunk(T0, {recordBlock(mk::kVRC3Video, 0, filled(8, 1), 3, 700, 1),
               recordBlock(mk::kVRC3Text, uint8_t(c.channel), QByteArray("a\0", 2), 2),
               recordBlock(mk::kVRC3Text, uint8_t(c.channel), QByteArray("b\0", 2), 1)});
    const auto text = ofKind(Down(), mk::kEncodedText);
    // Pieces are not joined: each record is taken as it comes.
    ASSERT_EQ(text.size(), 2u);
    const TEncodedText info = *payloadOf<TEncodedText>(text[0]);
    EXPECT_EQ(info.textKind, c.textKind);
    EXPECT_EQ(info.time, T0 + 700);
    EXPECT_EQ(extraBytes(text[1], sizeof(TEncodedText)), QByteArray("b\0", 2));
}

// Only 254 and 255 are special; 253 marks the edge, where the kind is back to 0.
INSTANTIATE_TEST_SUITE_P(Table, TextKind,
                         ::testing::Values(TKindCase{254, 2}, TKindCase{255, 1}, TKindCase{128, 0},
                                           TKindCase{253, 0}));

} // namespace
