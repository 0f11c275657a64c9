#pragma once

#include "platform/diduda/brickconfig.h"
#include "platform/diduda/fourcc.h"

#include <initializer_list>
#include <string_view>

// The words a plug-in's CreateBrick tests. Each is compared exactly, case included; a word a
// plug-in does not test is never looked at.
struct TWordSet
{
    uint32_t words[3] = {};
    int count = 0; // 0: the word is not tested

    constexpr TWordSet() = default;
    constexpr TWordSet(std::initializer_list<uint32_t> list)
    {
        for (uint32_t w : list)
            words[count++] = w;
    }
    constexpr bool tested() const { return count > 0; }
    // The word a brick asking for this plug-in writes: the first one listed.
    constexpr uint32_t first() const { return words[0]; }
    constexpr bool accepts(uint32_t word) const
    {
        if (!tested())
            return true;
        for (int i = 0; i < count; ++i)
            if (words[i] == word)
                return true;
        return false;
    }
};

// The archive channel numbers a stream plug-in serves, as closed ranges; none for other plug-ins.
struct TChannelRanges
{
    struct Range
    {
        uint32_t first;
        uint32_t last;
    };
    Range ranges[3] = {};
    int count = 0;

    constexpr TChannelRanges() = default;
    constexpr TChannelRanges(std::initializer_list<Range> list)
    {
        for (Range r : list)
            ranges[count++] = r;
    }
    constexpr bool contains(uint32_t channel) const
    {
        for (int i = 0; i < count; ++i)
            if (channel >= ranges[i].first && channel <= ranges[i].last)
                return true;
        return false;
    }
};

struct TBrickWords
{
    const char* plugin; // the plug-in's library name without "lib" and ".so"
    const char* brick;  // the class it builds
    TWordSet inFormat, inKind, outFormat, outKind;
    TChannelRanges channels; // stream plug-ins: the channels whose records they take

    constexpr bool matches(const TBrickConfig& c) const
    {
        return inFormat.accepts(c.inFormat) && inKind.accepts(c.inKind) && outFormat.accepts(c.outFormat) &&
               outKind.accepts(c.outKind);
    }
    // Writes the first word of each set into c: the configuration that asks for this plug-in.
    constexpr void askFor(TBrickConfig& c) const
    {
        c.inFormat = inFormat.first();
        c.inKind = inKind.first();
        c.outFormat = outFormat.first();
        c.outKind = outKind.first();
    }
};

// Which configurations each plug-in of the suite builds a brick for ({} : the word is not tested),
// and for a stream plug-in the archive channels whose records it takes ({} : none).
// clang-format off
inline constexpr TBrickWords kBrickWordTable[] = {
    {"VRC3FileReader", "CVrc3FileReader",
     {FOURCC("vrc3")}, {FOURCC("Fold")}, {FOURCC("vrc3")}, {FOURCC("RDat")}, {}},
    {"VRC3DiskReader", "CVRC3DiskReader",
     {FOURCC("vrc3")}, {FOURCC("Disk")}, {FOURCC("vrc3")}, {FOURCC("RDat")}, {}},
    {"VRC3NetReader", "CVRC3NetReader",
     {FOURCC("vrc3")}, {FOURCC("Karn")}, {FOURCC("vrc3")}, {FOURCC("RDat")}, {}},
    {"VRC3NetReader", "CVRC3CamReader",
     {FOURCC("vrc3")}, {FOURCC("Cam ")}, {FOURCC("vrc3")}, {FOURCC("RDat")}, {}},
    {"VRC3Parser", "CVrc3Parser",
     {FOURCC("vrc3"), FOURCC("vrc1")}, {FOURCC("RDat")}, {FOURCC("many")}, {FOURCC("Many")}, {}},
    {"VRC3VideoStream", "CVRC3StreamVideo",
     {FOURCC("vid3")}, {FOURCC("Vid3")}, {FOURCC("mp4v")}, {FOURCC("SCDV")}, {{0, 15}}},
    {"VRC3SoundStream", "CVrc3StreamSound",
     {FOURCC("snd3")}, {FOURCC("Dat3")}, {FOURCC("ima1")}, {FOURCC("SCDA")}, {{16, 17}}},
    {"VRC3RawBinaryStream", "cVRC3RawBinaryStream",
     {FOURCC("bin3")}, {FOURCC("Dat3")}, {FOURCC("many")}, {FOURCC("BRaw")}, {{252, 252}}},
    {"VRC3TextStream", "CVRC3StreamText",
     {FOURCC("txt3")}, {FOURCC("Dat3")}, {FOURCC("many")}, {FOURCC("ETxt")}, {{128, 145}, {250, 251}, {253, 255}}},
    {"VRC3FileSource", "CVRC3FileSource",
     {FOURCC("vrc1"), FOURCC("vrc3"), FOURCC("mjpe")}, {FOURCC("Fold"), FOURCC("Disk"), FOURCC("Karn")}, {}, {}, {}},
    {"VRC3NetSource", "CVRC3NetSource",
     {FOURCC("vrc1"), FOURCC("vrc3"), FOURCC("mjpe")}, {FOURCC("Cam ")}, {}, {}, {}},
    {"VidDecoder", "CVidDecoder",
     {FOURCC("H264"), FOURCC("mjpe"), FOURCC("mp4v")}, {FOURCC("SCDV")}, {FOURCC("fram")}, {FOURCC("VRaw")}, {}},
    {"ADPcmUnpack", "CADPcmUnpack",
     {FOURCC("ima1")}, {FOURCC("SCDA")}, {FOURCC("snd ")}, {FOURCC("SRaw")}, {}},
    {"PcmUnpack", "CPcmUnpack",
     {FOURCC("pcm ")}, {FOURCC("SCDA")}, {FOURCC("snd ")}, {FOURCC("SRaw")}, {}},
};
// clang-format on

// The row of a brick class; a name not in the table does not compile when used in a constant
// expression, so a plug-in writes:
//     static constexpr const TBrickWords& kWords = brickWords("CVrc3Parser");
//     if (!kWords.matches(*config)) return nullptr;
constexpr const TBrickWords& brickWords(std::string_view brick)
{
    for (const TBrickWords& row : kBrickWordTable)
        if (brick == row.brick)
            return row;
    throw "brick class not in the word table";
}

// The stream plug-in row of an archive channel; null for a channel no stream plug-in serves.
constexpr const TBrickWords* streamWordsOf(uint32_t channel)
{
    for (const TBrickWords& row : kBrickWordTable)
        if (row.channels.contains(channel))
            return &row;
    return nullptr;
}
