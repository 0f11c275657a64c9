#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// Records of the blocks the parser makes from an archive's container: the archive header, the
// chunk index, the archive header block and the data records. The packed ones are laid out in
// memory as their blocks' payloads are; to and from bytes they go through messages/catalogue/wire.h.

// One channel's entry of the archive header. Type 0 means no stream.
struct STREAM_T
{
    uint8_t channel = 0;
    uint8_t type = 0;
    QByteArray codec;
    QByteArray name;
    QByteArray options;
};

// The archive header ("Hdr3"): the sizes of the header block it came from, its name, one entry
// per channel number and the nine text entries (1 the text encoding, 2 the time-zone rule).
struct HDR_T
{
    static constexpr int kStreams = 256;
    static constexpr int kTexts = 9;

    uint32_t descriptorSize = 0; // A of the header block
    uint32_t textSize = 0;       // B of the header block
    QByteArray name;
    std::array<STREAM_T, kStreams> streams;
    std::array<QByteArray, kTexts> texts;
};

#pragma pack(push, 1)

// The chunk index ("Idx3"); its item bytes follow the record in the block.
struct IDX_T
{
    static constexpr int kItemRoom = 265; // item bytes the parser reserves behind the record

    uint32_t time = 0;       // chunk start, whole seconds
    uint32_t secondWord = 0; // carried unchanged
    uint8_t count = 0;       // item bytes that follow
};
static_assert(sizeof(IDX_T) == 9);

// The archive header block's four words ("Adr3").
struct ARCHIVE_T_HDR
{
    uint32_t firstWord = 0;
    uint32_t secondWord = 0;
    uint32_t time = 0;   // whole seconds
    uint32_t length = 0; // bytes of data records that follow the block
};
static_assert(sizeof(ARCHIVE_T_HDR) == 16);

// The head of a data record; the record bytes (for a whole or first video piece of VRC3, the video
// head first) follow it in the block.
struct DATA_T
{
    uint16_t length = 0; // L, the record bytes
    uint8_t flags = 0;   // bits 6 and 7 the piece class
    uint8_t channel = 0;

    uint8_t pieceClass() const { return uint8_t(flags >> 6); }
};
static_assert(sizeof(DATA_T) == 4);

// A video record's head with its video head ("Vid3" view); the frame bytes follow.
struct DATA_T_VIDEO
{
    uint16_t length = 0;
    uint8_t flags = 0; // bits 0-4 a 5-bit value, bit 5 a flag, bits 6-7 the piece class
    uint8_t channel = 0;
    uint16_t timeOffset = 0; // ms from the chunk start
    uint8_t frameType = 0;
    uint8_t reserved = 0; // not read; 0 in records converted from VRC

    uint8_t pieceClass() const { return uint8_t(flags >> 6); }
    uint8_t value5() const { return uint8_t(flags & 0x1F); }
    bool flagBit() const { return (flags & 0x20) != 0; }
};
static_assert(sizeof(DATA_T_VIDEO) == 8);

// Stream offset of the block just parsed ("TagP"); for a data record, of its head.
struct TParserTag
{
    uint64_t offset = 0;
};
static_assert(sizeof(TParserTag) == 8);

#pragma pack(pop)
