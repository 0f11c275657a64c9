#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The constants of the archive container: generations, sync words, stream types, piece classes
// and the fixed sizes of its blocks.
namespace vrc3 {

// "VRC3" in current recorders, "VRC" in the first generation.
enum class eGeneration : uint8_t
{
    Vrc3,
    Vrc
};

// The three blocks that begin with a sync word; data records have none.
enum class eSync : uint8_t
{
    Header,
    Index,
    ArchiveHeader
};

inline constexpr uint32_t kSyncHeaderVrc3 = 0xB505B5B5u;
inline constexpr uint32_t kSyncIndexVrc3 = 0xB5B5B505u;
inline constexpr uint32_t kSyncHeaderVrc = 0xA505A5A5u;
inline constexpr uint32_t kSyncIndexVrc = 0xA5A5A505u;
inline constexpr uint32_t kSyncArchiveHeader = 0xE5E5E505u; // the same in both generations

struct TSync
{
    eSync kind = eSync::Header;
    eGeneration generation = eGeneration::Vrc3; // Vrc3 for the archive header word
};

// Which sync words a scan accepts.
enum eSyncMask : unsigned
{
    kMaskHeaderVrc3 = 1u << 0,
    kMaskHeaderVrc = 1u << 1,
    kMaskIndexVrc3 = 1u << 2,
    kMaskIndexVrc = 1u << 3,
    kMaskArchiveHeader = 1u << 4,
    kMaskHeaders = kMaskHeaderVrc3 | kMaskHeaderVrc,
    kMaskAny = 0x1F,
};

constexpr std::optional<TSync> classifySync(uint32_t word)
{
    switch (word) {
    case kSyncHeaderVrc3:
        return TSync{eSync::Header, eGeneration::Vrc3};
    case kSyncHeaderVrc:
        return TSync{eSync::Header, eGeneration::Vrc};
    case kSyncIndexVrc3:
        return TSync{eSync::Index, eGeneration::Vrc3};
    case kSyncIndexVrc:
        return TSync{eSync::Index, eGeneration::Vrc};
    case kSyncArchiveHeader:
        return TSync{eSync::ArchiveHeader, eGeneration::Vrc3};
    }
    return std::nullopt;
}

// The little-endian word the four bytes at p make.
constexpr uint32_t wordAt(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr unsigned maskOf(uint32_t word)
{
    switch (word) {
    case kSyncHeaderVrc3:
        return kMaskHeaderVrc3;
    case kSyncHeaderVrc:
        return kMaskHeaderVrc;
    case kSyncIndexVrc3:
        return kMaskIndexVrc3;
    case kSyncIndexVrc:
        return kMaskIndexVrc;
    case kSyncArchiveHeader:
        return kMaskArchiveHeader;
    }
    return 0;
}

constexpr uint32_t syncWord(eSync kind, eGeneration g)
{
    switch (kind) {
    case eSync::Header:
        return g == eGeneration::Vrc3 ? kSyncHeaderVrc3 : kSyncHeaderVrc;
    case eSync::Index:
        return g == eGeneration::Vrc3 ? kSyncIndexVrc3 : kSyncIndexVrc;
    case eSync::ArchiveHeader:
        return kSyncArchiveHeader;
    }
    return 0;
}

// Stream types of the descriptors.
enum eStreamType : uint8_t
{
    kStreamNone = 0,
    kStreamVideo = 1,
    kStreamSound = 2,
    kStreamText = 4,
    kStreamImage = 8,
    kStreamBinary = 16,
};

// Records of a channel of any other type cannot be walked: their size is not known.
constexpr bool isKnownStreamType(uint8_t type)
{
    return type == kStreamVideo || type == kStreamSound || type == kStreamText || type == kStreamImage ||
           type == kStreamBinary;
}

// The kind of the data blocks made from a channel's records ("vid3" ... "unk3").
uint32_t dataKindForType(uint8_t type);

// Piece classes, bits 6 and 7 of a record's flags.
enum ePieceClass : uint8_t
{
    kPieceMiddle = 0,
    kPieceLast = 1,
    kPieceFirst = 2,
    kPieceWhole = 3,
};
constexpr uint8_t pieceClassOf(uint8_t flags)
{
    return uint8_t(flags >> 6);
}

// The stream type of each channel number, as the header gives it; 0 for channels without one.
using TChannelTypes = std::array<uint8_t, 256>;

inline constexpr size_t kHeaderHeadSize = 8; // sync word and the two sizes
inline constexpr size_t kIndexSizeVrc3 = 13; // without its items
inline constexpr size_t kIndexSizeVrc = 12;
inline constexpr size_t kArchiveHeaderSize = 20;
inline constexpr size_t kRecordHeadSize = 4;
inline constexpr size_t kVideoHeadSize = 4;
inline constexpr size_t kMaxRecordLength = 0xFFFF;    // L is 16 bits
inline constexpr size_t kMaxVrcHeaderLength = 0xFFFF; // A of a VRC header is below 65,536
inline constexpr size_t kMaxDescriptors = 256;
inline constexpr int kTextEntries = 9;
// The longest fixed head any block needs before its whole size is known.
inline constexpr size_t kMaxHeadSize = kArchiveHeaderSize;

// The length of a chunk: an index block opens one every 3 seconds of recording.
inline constexpr uint32_t kChunkMs = 3000;

// A time one chunk after (forward) or before t, never below 0: where an answer that holds no chunk
// steps to, so that two such answers never stand for the same chunk.
constexpr uint64_t chunkStepFrom(uint64_t t, bool forward)
{
    return forward ? t + kChunkMs : (t > kChunkMs ? t - kChunkMs : 0);
}

} // namespace vrc3
