#pragma once

#include <cstdint>

// Records of the blocks that stream bricks and decoders exchange: stream tags and the heads of
// coded and decoded video, sound, text and raw binary data (the data bytes follow the head).

#pragma pack(push, 1)

// Stream kind codes written into stream tags by the stream bricks.
enum : uint32_t
{
    kStreamKindNone = 0,
    kStreamKindText = 1,
    kStreamKindSound = 2,
    kStreamKindVideo = 3,
    kStreamKindBinary = 4,
};

// "Tag ": chunk start ("TagS"), chunk finish ("TagF"), or a tag as the decoders get it ("TagD").
struct TStreamTag
{
    uint64_t time = 0;   // ms
    uint64_t unused = 0; // 0 in the parser's tags
    uint32_t subKind = 0;
    uint32_t streamKind = 0; // kStreamKind*; 0 in the parser's tags
    uint32_t channel = 0;
    uint32_t rate = 0; // the chunk's bit rate on a video stream's finish tag, else 0
};
static_assert(sizeof(TStreamTag) == 32);

// "SCDV"/"CPrv" coded frames and "VRaw"/"RPrv" decoded pictures.
struct TVideoData
{
    uint64_t time = 0; // ms
    uint64_t reserved = 0;
    uint32_t frameType = 0;
    uint32_t reserved2 = 0;
    uint32_t width = 0;         // all bits set in coded frames
    uint32_t height = 0;        // all bits set in coded frames
    uint32_t bytesPerPixel = 0; // 0 in coded frames, 4 in decoded pictures
    uint32_t value5 = 0;        // the 5-bit value of the record flags
    uint32_t flagBit = 0;       // bit 5 of the record flags
    uint32_t aspectMode = 0;
    uint32_t aspectNum = 0;
    uint32_t aspectDen = 0;
};
static_assert(sizeof(TVideoData) == 56);

// The zero bytes that follow the frame bytes of a stream brick's coded frames ("SCDV", "CPrv"),
// beyond the payload size: the decoder library reads up to this far ahead of what it decodes, so
// the decoder hands the frame over in place instead of copying it into a padded buffer of its own.
inline constexpr uint32_t kCodedFramePadding = 64;

// "SCDA" coded sound and "SRaw" 16-bit PCM.
struct TSoundData
{
    uint64_t time = 0; // ms
    uint64_t reserved = 0;
    uint32_t sampleRate = 0; // Hz
    uint32_t bytesPerSample = 0;
    uint32_t channels = 0;
    uint32_t value5 = 0; // the 5-bit value of the record flags
};
static_assert(sizeof(TSoundData) == 32);

// "ETxt" text; the text bytes follow.
struct TEncodedText
{
    uint64_t time = 0; // ms
    uint64_t reserved = 0;
    uint32_t textKind = 0; // 2 channel 254, 1 channel 255, else 0
    uint32_t reserved2 = 0;
};
static_assert(sizeof(TEncodedText) == 24);

// "BRaw" raw binary data; the bytes follow.
struct TRawBinaryData
{
    uint64_t time = 0; // ms
    uint64_t reserved = 0;
};
static_assert(sizeof(TRawBinaryData) == 16);

#pragma pack(pop)
