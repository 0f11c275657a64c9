/*
 * Measures, parses and writes data records: a 4-byte head, a 4-byte video head on some, then the
 * payload. hasVideoHead derives the second head from generation, stream type and flags, so reader
 * and writer must agree on all three. The overloads taking TChannelTypes look the type up by the
 * head's channel byte and pass it on. parseRecord builds on recordSize and parseRecordHead, while
 * writeRecordPieces sends each part of a payload through writeRecord.
 */
#include "bricks/messages/container/datarecord.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/catalogue/kinds.h"

#include <algorithm>

namespace vrc3 {

uint32_t dataKindForType(uint8_t type)
{
    switch (type) {
    case kStreamVideo:
        return mk::kVRC3Video;
    case kStreamSound:
        return mk::kVRC3Sound;
    case kStreamText:
        return mk::kVRC3Text;
    case kStreamImage:
        return mk::kVRC3Image;
    case kStreamBinary:
        return mk::kVRC3Binary;
    }
    return mk::kVRC3Unknown;
}

TSize recordSize(std::span<const uint8_t> bytes, eGeneration g, uint8_t channelType)
{
    if (bytes.size() < kRecordHeadSize)
        return TSize::needMore(kRecordHeadSize);
    if (!isKnownStreamType(channelType))
        return TSize::invalid("record of a channel without a known stream type");
    // The length is little-endian and counts the payload alone: bytes 2C 01 give 44 + 256 = 300,
    // so a record with both heads takes 4 + 4 + 300 = 308 bytes.
    const size_t length = size_t(bytes[0]) | size_t(bytes[1]) << 8;
    const size_t head = kRecordHeadSize + (hasVideoHead(g, channelType, bytes[2]) ? kVideoHeadSize : 0);
    return TSize::okay(head + length);
}

TSize recordSize(std::span<const uint8_t> bytes, eGeneration g, const TChannelTypes& types)
{
    if (bytes.size() < kRecordHeadSize)
        return TSize::needMore(kRecordHeadSize);
    return recordSize(bytes, g, types[bytes[3]]);
}

DATA_T recordHead(std::span<const uint8_t, kRecordHeadSize> bytes)
{
    DATA_T head;
    head.length = uint16_t(bytes[0] | bytes[1] << 8);
    head.flags = bytes[2];
    head.channel = bytes[3];
    return head;
}

TParsed<TVrc3Record> parseRecordHead(std::span<const uint8_t> bytes, eGeneration g, uint8_t channelType)
{
    const TSize whole = recordSize(bytes, g, channelType);
    if (!whole.ok())
        return failed<TVrc3Record>(whole);
    const bool video = hasVideoHead(g, channelType, bytes[2]);
    const size_t size = kRecordHeadSize + (video ? kVideoHeadSize : 0);
    // recordSize is content with the first 4 bytes, so the video head may still be missing here.
    if (bytes.size() < size)
        return failed<TVrc3Record>(TSize::needMore(size));
    // size covers the heads only, which lets a caller take the payload separately.
    TParsed<TVrc3Record> out{eStatus::Ok, size, nullptr, {}};
    TVrc3Record& rec = out.value;
    rec.head = recordHead(bytes.first<kRecordHeadSize>());
    rec.hasVideoHead = video;
    if (video) {
        cByteReader r(bytes.subspan(kRecordHeadSize, kVideoHeadSize));
        rec.timeOffset = r.u16();
        rec.frameType = r.u8();
        rec.reserved = r.u8();
    }
    return out;
}

TParsed<TVrc3Record> parseRecord(std::span<const uint8_t> bytes, eGeneration g, uint8_t channelType)
{
    const TSize size = recordSize(bytes, g, channelType);
    if (!size.ok())
        return failed<TVrc3Record>(size);
    if (bytes.size() < size.size)
        return failed<TVrc3Record>(TSize::needMore(size.size));
    TParsed<TVrc3Record> out = parseRecordHead(bytes, g, channelType);
    // out.size is still the length of the heads here and serves as the payload's offset, so it
    // must be replaced by the whole length only afterwards. The payload is a view into the input,
    // which has to outlive the record.
    out.value.bytes = bytes.subspan(out.size, out.value.head.length);
    out.size = size.size;
    return out;
}

TParsed<TVrc3Record> parseRecord(std::span<const uint8_t> bytes, eGeneration g, const TChannelTypes& types)
{
    if (bytes.size() < kRecordHeadSize)
        return failed<TVrc3Record>(TSize::needMore(kRecordHeadSize));
    return parseRecord(bytes, g, types[bytes[3]]);
}

// The caller provides room for 4 bytes, or 8 when hasVideoHead is set.
size_t writeRecordHead(std::span<uint8_t> out, const TVrc3Record& record)
{
    const uint16_t length = record.head.length;
    out[0] = uint8_t(length);
    out[1] = uint8_t(length >> 8);
    out[2] = record.head.flags;
    out[3] = record.head.channel;
    if (!record.hasVideoHead)
        return kRecordHeadSize;
    out[4] = uint8_t(record.timeOffset);
    out[5] = uint8_t(record.timeOffset >> 8);
    out[6] = record.frameType;
    out[7] = record.reserved;
    return kRecordHeadSize + kVideoHeadSize;
}

bool writeRecord(QByteArray& out, const TVrc3Record& record)
{
    if (record.bytes.size() > kMaxRecordLength)
        return false;
    TVrc3Record head = record;
    // The length written comes from the payload, whatever record.head.length held. Too long a
    // payload is refused above, before anything is appended.
    head.head.length = uint16_t(record.bytes.size());
    uint8_t bytes[kRecordHeadSize + kVideoHeadSize];
    const size_t n = writeRecordHead(bytes, head);
    out.append(reinterpret_cast<const char*>(bytes), qsizetype(n));
    out.append(reinterpret_cast<const char*>(record.bytes.data()), qsizetype(record.bytes.size()));
    return true;
}

int writeRecordPieces(QByteArray& out, eGeneration g, const TRecordSource& source, size_t maxPiece)
{
    // At least 1 keeps the loop below moving when 0 is passed; the upper bound keeps each piece
    // within what writeRecord accepts, as its result is not looked at.
    maxPiece = std::clamp<size_t>(maxPiece, 1, kMaxRecordLength);
    const uint8_t low = source.flags & 0x3F;
    auto piece = [&](uint8_t pieceClass, std::span<const uint8_t> bytes) {
        TVrc3Record rec;
        // The top two bits hold the piece class and replace those of the source: flags 0xC5 with
        // class 2 become 0x85.
        rec.head.flags = uint8_t(pieceClass << 6 | low);
        rec.head.channel = source.channel;
        rec.hasVideoHead = hasVideoHead(g, source.type, rec.head.flags);
        rec.timeOffset = source.timeOffset;
        rec.frameType = source.frameType;
        rec.bytes = bytes;
        writeRecord(out, rec);
    };
    // An empty payload also ends here and still yields one record, of length 0.
    if (source.bytes.size() <= maxPiece) {
        piece(kPieceWhole, source.bytes);
        return 1;
    }
    int count = 0;
    // With 2500 bytes and maxPiece 1000 the pieces are 1000 (first), 1000 (middle) and 500 (last),
    // and the result is 3. The first piece is never also the last, since a payload that fits in
    // one has returned above.
    for (size_t at = 0; at < source.bytes.size(); at += maxPiece, ++count) {
        const size_t n = std::min(maxPiece, source.bytes.size() - at);
        const uint8_t cls =
            at == 0 ? kPieceFirst : (at + n == source.bytes.size() ? kPieceLast : kPieceMiddle);
        piece(cls, source.bytes.subspan(at, n));
    }
    return count;
}

} // namespace vrc3
