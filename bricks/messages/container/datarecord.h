#pragma once

#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/container/format.h"
#include "bricks/messages/container/result.h"

#include <QByteArray>

#include <span>

// Data records: a 4-byte head (length L, flags, channel), in VRC3 a 4-byte video head for whole
// and first pieces of video channels, then L record bytes.
namespace vrc3 {

struct TVrc3Record
{
    DATA_T head; // head.length is L
    bool hasVideoHead = false;
    uint16_t timeOffset = 0;        // ms from the chunk start (video head)
    uint8_t frameType = 0;          // video head
    uint8_t reserved = 0;           // video head, last byte
    std::span<const uint8_t> bytes; // the L record bytes; a view into the parsed input

    uint8_t pieceClass() const { return pieceClassOf(head.flags); }
    size_t blockSize() const { return kRecordHeadSize + (hasVideoHead ? kVideoHeadSize : 0) + bytes.size(); }
};

// Whether a record of this channel type and flags carries the video head.
constexpr bool hasVideoHead(eGeneration g, uint8_t channelType, uint8_t flags)
{
    const uint8_t piece = pieceClassOf(flags);
    return g == eGeneration::Vrc3 && channelType == kStreamVideo &&
           (piece == kPieceFirst || piece == kPieceWhole);
}

// A video record's time from its chunk's start: the offset of its video head, taken modulo one
// chunk for frame types 0 to 3.
constexpr uint64_t frameOffsetMs(uint8_t frameType, uint16_t timeOffset)
{
    return frameType <= 3 ? timeOffset % kChunkMs : timeOffset;
}

// The record-size rule, from the 4-byte head: 4 + L, plus 4 with a video head. A channel whose
// type is unknown cannot be sized (Invalid).
TSize recordSize(std::span<const uint8_t> bytes, eGeneration g, uint8_t channelType);
TSize recordSize(std::span<const uint8_t> bytes, eGeneration g, const TChannelTypes& types);

// The 4-byte head every record begins with.
DATA_T recordHead(std::span<const uint8_t, kRecordHeadSize> bytes);

// The head of a record (4 bytes, and the video head when the record carries one) from its first
// bytes; the record bytes are not looked at, so `bytes` of the result stays empty.
TParsed<TVrc3Record> parseRecordHead(std::span<const uint8_t> bytes, eGeneration g, uint8_t channelType);

TParsed<TVrc3Record> parseRecord(std::span<const uint8_t> bytes, eGeneration g, uint8_t channelType);
TParsed<TVrc3Record> parseRecord(std::span<const uint8_t> bytes, eGeneration g, const TChannelTypes& types);

// Writes the head of a record (4 bytes, 8 with the video head) to `out`, which has room for it, with
// L from record.head.length. Returns the number of bytes written.
size_t writeRecordHead(std::span<uint8_t> out, const TVrc3Record& record);

// Appends one record as given (L from bytes.size(), the video head when hasVideoHead is set).
// False, and nothing appended, when the bytes do not fit a record.
bool writeRecord(QByteArray& out, const TVrc3Record& record);

// What a frame or sample block to be written as one or more records carries.
struct TRecordSource
{
    uint8_t channel = 0;
    uint8_t type = kStreamVideo; // the channel's stream type
    uint8_t flags = 0;           // bits 0-5; the piece class is set per piece
    uint16_t timeOffset = 0;     // video head
    uint8_t frameType = 0;       // video head
    std::span<const uint8_t> bytes;
};

// Appends the bytes as one whole record when they fit in maxPiece bytes (and in 65,535), else as a
// first piece, middle pieces and a last piece. Returns the number of records written.
int writeRecordPieces(QByteArray& out, eGeneration g, const TRecordSource& source,
                      size_t maxPiece = kMaxRecordLength);

} // namespace vrc3
