// The word table by which each plug-in recognises its configurations.
#include "bricks/messages/config/brickwords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the table of format and kind words in both directions: whether a row accepts a given
// configuration, and whether the words a row writes are accepted by itself. The configurations
// come from this helper, whose five-element array parameters take literals of exactly four
// characters plus the NUL, so a shorter word must be padded with a blank or an explicit zero. It
// sets the four words and leaves the other fields at their defaults. The last tests walk
// kBrickWordTable, so a new row is checked for channel overlap and self-acceptance without being
// listed here.
TBrickConfig words(const char (&inFormat)[5], const char (&inKind)[5], const char (&outFormat)[5],
                   const char (&outKind)[5])
{
    TBrickConfig c;
    c.inFormat = FOURCC(inFormat);
    c.inKind = FOURCC(inKind);
    c.outFormat = FOURCC(outFormat);
    c.outKind = FOURCC(outKind);
    return c;
}

// The brick name is the key for brickWords and is not the row's plugin name: CVrc3Parser here,
// VRC3Parser in the plug-in list.
struct WordCase
{
    const char* brick;
    TBrickConfig config;
    bool accepted;
};

TEST(BrickWords, EachWordIsComparedExactlyCaseIncluded)
{
    // Most rejected cases differ from an accepted one of the same brick in a single word, so a
    // failure points at that word. The two sources split the kinds: Karn passes for the file
    // source and fails for the net source, Cam the other way round.
    const WordCase cases[] = {
        {"CVrc3Parser", words("vrc3", "RDat", "many", "Many"), true},
        {"CVrc3Parser", words("vrc1", "RDat", "many", "Many"), true},
        {"CVrc3Parser", words("vrc3", "RDat", "many", "many"), false}, // output kind in lower case
        {"CVrc3Parser", words("VRC3", "RDat", "many", "Many"), false},
        {"CVrc3Parser", words("vrc3", "rdat", "many", "Many"), false},
        {"CVrc3FileReader", words("vrc3", "Fold", "vrc3", "RDat"), true},
        {"CVrc3FileReader", words("vrc3", "Disk", "vrc3", "RDat"), false},
        {"CVRC3NetReader", words("vrc3", "Karn", "vrc3", "RDat"), true},
        {"CVRC3CamReader", words("vrc3", "Cam ", "vrc3", "RDat"), true},
        {"CVRC3CamReader", words("vrc3", "Cam\0", "vrc3", "RDat"), false}, // the blank counts
        {"CVRC3StreamVideo", words("vid3", "Vid3", "mp4v", "SCDV"), true},
        {"CVRC3StreamVideo", words("vid3", "Dat3", "mp4v", "SCDV"), false},
        {"CVrc3StreamSound", words("snd3", "Dat3", "ima1", "SCDA"), true},
        {"cVRC3RawBinaryStream", words("bin3", "Dat3", "many", "BRaw"), true},
        {"CVRC3StreamText", words("txt3", "Dat3", "many", "ETxt"), true},
        {"CVidDecoder", words("H264", "SCDV", "fram", "VRaw"), true},
        {"CVidDecoder", words("h264", "SCDV", "fram", "VRaw"), false},
        {"CVidDecoder", words("mjpe", "SCDV", "fram", "VRaw"), true},
        {"CADPcmUnpack", words("ima1", "SCDA", "snd ", "SRaw"), true},
        {"CADPcmUnpack", words("pcm ", "SCDA", "snd ", "SRaw"), false},
        {"CPcmUnpack", words("pcm ", "SCDA", "snd ", "SRaw"), true},
        // Output words the file source does not test: anything goes.
        {"CVRC3FileSource", words("mjpe", "Disk", "zzzz", "\0\0\0\0"), true},
        {"CVRC3FileSource", words("vrc1", "Karn", "vrc3", "RDat"), true},
        {"CVRC3FileSource", words("vrc3", "Cam ", "vrc3", "RDat"), false},
        {"CVRC3NetSource", words("vrc3", "Cam ", "any ", "any "), true},
        {"CVRC3NetSource", words("vrc3", "Karn", "any ", "any "), false},
    };
    for (const WordCase& c : cases)
        EXPECT_EQ(brickWords(c.brick).matches(c.config), c.accepted)
            << c.brick << " " << fourccText(c.config.inFormat) << "/" << fourccText(c.config.inKind) << " -> "
            << fourccText(c.config.outFormat) << "/" << fourccText(c.config.outKind);
}

TEST(BrickWords, WordsNotListedAreNeverLookedAt)
{
    TBrickConfig c = words("vrc3", "RDat", "many", "Many");
    c.brickClass = FOURCC("Strm");
    c.extra = 99;
    // The address is made up, so matching must not follow the queue pointer.
    c.queue = reinterpret_cast<cWorkerThreadReceiver*>(uintptr_t(8));
    TBrickConfig::SetText(c.name, "anything");
    EXPECT_TRUE(brickWords("CVrc3Parser").matches(c));
}

TEST(BrickWords, TableNamesEveryPluginOfTheSuite)
{
    // One name per row in table order, so VRC3NetReader comes twice for its two rows. Adding,
    // dropping or moving a row means changing the expected string as well.
    std::string plugins;
    for (const TBrickWords& row : kBrickWordTable)
        plugins += std::string(row.plugin) + " ";
    EXPECT_EQ(plugins,
              "VRC3FileReader VRC3DiskReader VRC3NetReader VRC3NetReader VRC3Parser VRC3VideoStream "
              "VRC3SoundStream VRC3RawBinaryStream VRC3TextStream VRC3FileSource VRC3NetSource VidDecoder "
              "ADPcmUnpack PcmUnpack ");
}

struct ChannelCase
{
    uint32_t channel;
    const char* brick; // null: no stream plug-in serves the channel
};

TEST(BrickWords, EachArchiveChannelHasAtMostOneStreamPlugin)
{
    // The channels sit on both sides of each range edge, such as 17 and 18 or 127 and 128, and
    // around 252, which raw binary takes out of the middle of the text channels. 256 must find
    // nothing: cut to a byte it would become 0 and give the video brick.
    const ChannelCase cases[] = {
        {0, "CVRC3StreamVideo"},  {15, "CVRC3StreamVideo"},    {16, "CVrc3StreamSound"},
        {17, "CVrc3StreamSound"}, {18, nullptr},               {127, nullptr},
        {128, "CVRC3StreamText"}, {145, "CVRC3StreamText"},    {146, nullptr},
        {249, nullptr},           {250, "CVRC3StreamText"},    {251, "CVRC3StreamText"},
        {252, "cVRC3RawBinaryStream"}, {253, "CVRC3StreamText"}, {255, "CVRC3StreamText"},
        {256, nullptr},           {0xFFFFFFFFu, nullptr},
    };
    for (const ChannelCase& c : cases) {
        const TBrickWords* row = streamWordsOf(c.channel);
        // A missing row and a null brick both turn into an empty string, so neither null reaches a
        // string constructor.
        EXPECT_EQ(row ? std::string(row->brick) : std::string(), c.brick ? std::string(c.brick) : std::string())
            << c.channel;
    }
    // A second plug-in claiming a channel would never be asked for it.
    for (uint32_t channel = 0; channel <= 256; ++channel) {
        int claims = 0;
        for (const TBrickWords& row : kBrickWordTable)
            claims += row.channels.contains(channel) ? 1 : 0;
        // Zero claims are fine, as for channel 18, which has no stream plug-in.
        EXPECT_LE(claims, 1) << channel;
    }
}

TEST(BrickWords, AskingForAPluginWritesWordsItAccepts)
{
    for (const TBrickWords& row : kBrickWordTable) {
        TBrickConfig c;
        row.askFor(c);
        EXPECT_TRUE(row.matches(c)) << row.brick;
    }
    TBrickConfig c;
    brickWords("CVrc3Parser").askFor(c);
    // The parser accepts vrc1 as well, so this pins which of several accepted words is written.
    EXPECT_EQ(c.inFormat, FOURCC("vrc3"));
    EXPECT_EQ(c.outKind, FOURCC("Many"));
}

} // namespace
