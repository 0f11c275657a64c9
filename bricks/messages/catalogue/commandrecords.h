#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>

class CBrick;
class CModalUIItem;

// Records of the command blocks that travel upstream.

// The i32 play speed code of the play commands.
using TPlaySpeed = int32_t;

// A chunk position: the high 32 bits an archive entry number, the low 32 bits a chunk number
// within it; all bits set means no (or an unknown) chunk.
inline constexpr uint64_t kNoChunk = ~uint64_t(0);
constexpr uint64_t chunkPosition(uint32_t entry, uint32_t chunk)
{
    return uint64_t(entry) << 32 | chunk;
}
constexpr uint32_t chunkEntry(uint64_t position)
{
    return uint32_t(position >> 32);
}
constexpr uint32_t chunkNumber(uint64_t position)
{
    return uint32_t(position);
}

// Play directions.
enum : uint8_t
{
    kPlayBackward = 0,
    kPlayForward = 1
};

#pragma pack(push, 1)

// "Chun", "CRq3".
struct TCmdRequestChunk
{
    enum : uint32_t
    {
        kContaining = 1,
        kNext = 2
    };

    uint64_t time = 0; // ms
    uint32_t mode = 0; // kContaining: the chunk holding the time; kNext: the chunk after the last tag sent
};
static_assert(sizeof(TCmdRequestChunk) == 12);

// "PCR3", and the chunk carried by "IRN3" and "Fin3".
struct TVRC3ChunkInfo
{
    uint64_t position = kNoChunk;
    uint64_t time = 0; // ms
    uint8_t preview = 0;
    uint8_t last = 0; // the last preview of a range
};
static_assert(sizeof(TVRC3ChunkInfo) == 18);

// "Play".
struct TCmdPlay
{
    uint64_t time = 0; // ms
    uint8_t direction = kPlayForward;
    TPlaySpeed speed = 1;
};
static_assert(sizeof(TCmdPlay) == 13);

// "Pla3".
struct TVRC3Play
{
    uint64_t position = kNoChunk;
    uint64_t time = 0; // ms
    TPlaySpeed speed = 1;
    uint8_t direction = kPlayForward;
};
static_assert(sizeof(TVRC3Play) == 21);

// "GisR" (made outside).
struct TCmdGetActivity
{
    uint64_t from = 0; // ms
    uint64_t to = 0;   // ms
    int32_t cells = 0;
};
static_assert(sizeof(TCmdGetActivity) == 20);

// "His3".
struct TVRC3ActivityRequest
{
    uint64_t from = 0; // ms
    uint64_t to = 0;   // ms
    int32_t cells = 0;
    uint32_t channel = 0;
};
static_assert(sizeof(TVRC3ActivityRequest) == 24);

// "Prev" (made outside; the readers read these two fields).
struct TCmdGetPreview
{
    uint64_t from = 0; // ms
    uint64_t to = 0;   // ms
};
static_assert(sizeof(TCmdGetPreview) == 16);

// "ChOn".
struct TChannelOn
{
    uint32_t channel = 0;
};
static_assert(sizeof(TChannelOn) == 4);

// One 56-byte row of "ArcA", after the TArchivesInfo record.
struct TArchiveEntry
{
    static constexpr size_t kSize = 56;

    uint64_t start = 0; // ms
    uint64_t end = 0;   // ms
    uint64_t number = 0;
    std::array<uint8_t, 32> channels{}; // channel k is bit k % 8 of byte k / 8

    bool hasChannel(int k) const { return k >= 0 && k < 256 && (channels[k / 8] >> (k % 8)) & 1; }
    void setChannel(int k)
    {
        if (k >= 0 && k < 256)
            channels[k / 8] |= uint8_t(1u << (k % 8));
    }
};
static_assert(sizeof(TArchiveEntry) == TArchiveEntry::kSize);

// "PTZc" (made outside): three numbers, used in the order they stand.
struct SPTZCommand
{
    int32_t arg1 = 0;
    int32_t arg2 = 0;
    int32_t arg3 = 0;
};
static_assert(sizeof(SPTZCommand) == 12);

#pragma pack(pop)

// "GTmR" (made outside; no field is read).
struct TGetTimeRange
{
    uint32_t reserved = 0;
};

// "ArcA": the record, then `count` TArchiveEntry rows of 56 bytes in the block's extra bytes, so
// the payload is sizeof(TArchivesInfo) + 56 x count.
struct TArchivesInfo
{
    uint32_t count = 0;
    QByteArray label; // the archive path or folder, local 8-bit text
};
static_assert(sizeof(TArchivesInfo) == 32, "the head of an \"ArcA\" payload is 32 bytes");

// "UIRq": an item the engine runs once in the GUI thread.
struct TModalUIRequest
{
    CModalUIItem* item = nullptr;
};

// "HWac": the rendering engine's context record "dxengine_ctx".
struct SHWAccelerationContext
{
    QVariant context;
};

// "UURs" (made outside).
struct SNetUrlUpdateResp
{
    QString url;
    CBrick* requester = nullptr;
};
