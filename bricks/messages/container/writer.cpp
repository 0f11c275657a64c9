/*
 * Turns each call into a block appended to the caller's byte array, carrying the header's
 * generation and channel types over to the blocks that need them.
 */
#include "bricks/messages/container/writer.h"

namespace vrc3 {

bool cVrc3Writer::header(const TVrc3Header& header)
{
    if (!writeHeaderBlock(mOut, header))
        return false;
    // Set only after the block is written, so a refused header leaves the earlier generation and
    // types in force.
    mGeneration = header.generation;
    mTypes = vrc3::channelTypes(header);
    return true;
}

bool cVrc3Writer::index(uint32_t timeSeconds, uint32_t secondWord, std::span<const uint8_t> items)
{
    return writeIndexBlock(mOut, TVrc3Index{mGeneration, timeSeconds, secondWord, items});
}

void cVrc3Writer::archiveHeader(const ARCHIVE_T_HDR& block)
{
    writeArchiveHeaderBlock(mOut, block);
}

int cVrc3Writer::record(uint8_t channel, std::span<const uint8_t> bytes, uint8_t flags, uint16_t timeOffset,
                        uint8_t frameType, size_t maxPiece)
{
    TRecordSource source;
    source.channel = channel;
    // Type 0 when neither a header nor the constructor has supplied types.
    source.type = mTypes[channel];
    source.flags = flags;
    source.timeOffset = timeOffset;
    source.frameType = frameType;
    source.bytes = bytes;
    return writeRecordPieces(mOut, mGeneration, source, maxPiece);
}

void cVrc3Writer::endMarker()
{
    // The generation is not passed on, so the marker is the same for every stream.
    writeEndMarker(mOut);
}

} // namespace vrc3
