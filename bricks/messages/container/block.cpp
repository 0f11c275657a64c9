/*
 * Tells which block starts at the front of the bytes and gets its length from that block kind's
 * own size function, without parsing the block.
 */
#include "bricks/messages/container/block.h"

#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/datarecord.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"

namespace vrc3 {

TBlockAt blockAt(std::span<const uint8_t> bytes, eGeneration stream, const TChannelTypes& types)
{
    TBlockAt at;
    if (bytes.size() < 4) {
        at.size = TSize::needMore(4);
        return at;
    }
    // Records carry no sync word, so any word not recognised here is taken as a record head; after
    // that, only a channel without a known stream type makes the size invalid.
    const auto sync = classifySync(wordAt(bytes.data()));
    if (!sync) {
        at.kind = eBlock::Record;
        at.generation = stream;
        at.size = recordSize(bytes, stream, types);
        return at;
    }
    at.generation = sync->generation;
    switch (sync->kind) {
    case eSync::Header:
        at.kind = eBlock::Header;
        at.size = headerBlockSize(bytes);
        break;
    case eSync::Index:
        at.kind = eBlock::Index;
        at.size = indexBlockSize(bytes);
        break;
    case eSync::ArchiveHeader:
        at.kind = eBlock::ArchiveHeader;
        at.size = archiveHeaderBlockSize(bytes);
        break;
    }
    return at;
}

} // namespace vrc3
