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

TParsed<TVrc3Record> parseRecord(std::span<const uint8_t> bytes, eGeneration g, uint8_t channelType)
{
    const TSize size = recordSize(bytes, g, channelType);
    if (!size.ok())
        return failed<TVrc3Record>(size);
    if (bytes.size() < size.size)
        return failed<TVrc3Record>(TSize::needMore(size.size));
    TParsed<TVrc3Record> out{eStatus::Ok, size.size, nullptr, {}};
    TVrc3Record& rec = out.value;
    cByteReader r(bytes.first(size.size));
    rec.head.length = r.u16();
    rec.head.flags = r.u8();
    rec.head.channel = r.u8();
    rec.hasVideoHead = hasVideoHead(g, channelType, rec.head.flags);
    if (rec.hasVideoHead) {
        rec.timeOffset = r.u16();
        rec.frameType = r.u8();
        rec.reserved = r.u8();
    }
    rec.bytes = r.bytes(rec.head.length);
    return out;
}

TParsed<TVrc3Record> parseRecord(std::span<const uint8_t> bytes, eGeneration g, const TChannelTypes& types)
{
    if (bytes.size() < kRecordHeadSize)
        return failed<TVrc3Record>(TSize::needMore(kRecordHeadSize));
    return parseRecord(bytes, g, types[bytes[3]]);
}

bool writeRecord(QByteArray& out, const TVrc3Record& record)
{
    if (record.bytes.size() > kMaxRecordLength)
        return false;
    cByteWriter w(out);
    w.u16(uint16_t(record.bytes.size()));
    w.u8(record.head.flags);
    w.u8(record.head.channel);
    if (record.hasVideoHead) {
        w.u16(record.timeOffset);
        w.u8(record.frameType);
        w.u8(record.reserved);
    }
    w.bytes(record.bytes);
    return true;
}

int writeRecordPieces(QByteArray& out, eGeneration g, const TRecordSource& source, size_t maxPiece)
{
    maxPiece = std::clamp<size_t>(maxPiece, 1, kMaxRecordLength);
    const uint8_t low = source.flags & 0x3F;
    auto piece = [&](uint8_t pieceClass, std::span<const uint8_t> bytes) {
        TVrc3Record rec;
        rec.head.flags = uint8_t(pieceClass << 6 | low);
        rec.head.channel = source.channel;
        rec.hasVideoHead = hasVideoHead(g, source.type, rec.head.flags);
        rec.timeOffset = source.timeOffset;
        rec.frameType = source.frameType;
        rec.bytes = bytes;
        writeRecord(out, rec);
    };
    if (source.bytes.size() <= maxPiece) {
        piece(kPieceWhole, source.bytes);
        return 1;
    }
    int count = 0;
    for (size_t at = 0; at < source.bytes.size(); at += maxPiece, ++count) {
        const size_t n = std::min(maxPiece, source.bytes.size() - at);
        const uint8_t cls =
            at == 0 ? kPieceFirst : (at + n == source.bytes.size() ? kPieceLast : kPieceMiddle);
        piece(cls, source.bytes.subspan(at, n));
    }
    return count;
}

} // namespace vrc3
