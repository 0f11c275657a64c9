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

struct TBrickWords
{
    const char* plugin; // the plug-in's library name without "lib" and ".so"
    const char* brick;  // the class it builds
    TWordSet inFormat, inKind, outFormat, outKind;

    constexpr bool matches(const TBrickConfig& c) const
    {
        return inFormat.accepts(c.inFormat) && inKind.accepts(c.inKind) && outFormat.accepts(c.outFormat) &&
               outKind.accepts(c.outKind);
    }
};

// Which configurations each plug-in of the suite builds a brick for ({} : the word is not tested).
// clang-format off
inline constexpr TBrickWords kBrickWordTable[] = {
    {"VRC3FileReader", "CVrc3FileReader",
     {FOURCC("vrc3")}, {FOURCC("Fold")}, {FOURCC("vrc3")}, {FOURCC("RDat")}},
    {"VRC3DiskReader", "CVRC3DiskReader",
     {FOURCC("vrc3")}, {FOURCC("Disk")}, {FOURCC("vrc3")}, {FOURCC("RDat")}},
    {"VRC3NetReader", "CVRC3NetReader",
     {FOURCC("vrc3")}, {FOURCC("Karn")}, {FOURCC("vrc3")}, {FOURCC("RDat")}},
    {"VRC3NetReader", "CVRC3CamReader",
     {FOURCC("vrc3")}, {FOURCC("Cam ")}, {FOURCC("vrc3")}, {FOURCC("RDat")}},
    {"VRC3Parser", "CVrc3Parser",
     {FOURCC("vrc3"), FOURCC("vrc1")}, {FOURCC("RDat")}, {FOURCC("many")}, {FOURCC("Many")}},
    {"VRC3VideoStream", "CVRC3StreamVideo",
     {FOURCC("vid3")}, {FOURCC("Vid3")}, {FOURCC("mp4v")}, {FOURCC("SCDV")}},
    {"VRC3SoundStream", "CVrc3StreamSound",
     {FOURCC("snd3")}, {FOURCC("Dat3")}, {FOURCC("ima1")}, {FOURCC("SCDA")}},
    {"VRC3RawBinaryStream", "cVRC3RawBinaryStream",
     {FOURCC("bin3")}, {FOURCC("Dat3")}, {FOURCC("many")}, {FOURCC("BRaw")}},
    {"VRC3TextStream", "CVRC3StreamText",
     {FOURCC("txt3")}, {FOURCC("Dat3")}, {FOURCC("many")}, {FOURCC("ETxt")}},
    {"VRC3FileSource", "CVRC3FileSource",
     {FOURCC("vrc1"), FOURCC("vrc3"), FOURCC("mjpe")}, {FOURCC("Fold"), FOURCC("Disk"), FOURCC("Karn")}, {}, {}},
    {"VRC3NetSource", "CVRC3NetSource",
     {FOURCC("vrc1"), FOURCC("vrc3"), FOURCC("mjpe")}, {FOURCC("Cam ")}, {}, {}},
    {"VidDecoder", "CVidDecoder",
     {FOURCC("H264"), FOURCC("mjpe"), FOURCC("mp4v")}, {FOURCC("SCDV")}, {FOURCC("fram")}, {FOURCC("VRaw")}},
    {"ADPcmUnpack", "CADPcmUnpack",
     {FOURCC("ima1")}, {FOURCC("SCDA")}, {FOURCC("snd ")}, {FOURCC("SRaw")}},
    {"PcmUnpack", "CPcmUnpack",
     {FOURCC("pcm ")}, {FOURCC("SCDA")}, {FOURCC("snd ")}, {FOURCC("SRaw")}},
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
