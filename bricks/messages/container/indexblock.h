#pragma once

#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/container/format.h"
#include "bricks/messages/container/result.h"

#include <QByteArray>

#include <optional>
#include <span>

// The index block that opens a chunk, and the end marker.
namespace vrc3 {

struct TVrc3Index
{
    eGeneration generation = eGeneration::Vrc3;
    uint32_t time = 0;              // chunk start, whole seconds
    uint32_t secondWord = 0;        // carried unchanged
    std::span<const uint8_t> items; // VRC3 only; a view into the parsed bytes

    // Time, second word and item count all zero.
    bool isEndMarker() const { return time == 0 && secondWord == 0 && items.empty(); }
    size_t blockSize() const;
};

// From the sync word alone for VRC (12 bytes); VRC3 needs its 13-byte head to know the item count.
// The layout follows the sync word's generation unless `layout` names one (a reader that reads
// every index block in the layout of its stream, whichever sync word the block bears).
TSize indexBlockSize(std::span<const uint8_t> bytes, std::optional<eGeneration> layout = std::nullopt);

TParsed<TVrc3Index> parseIndexBlock(std::span<const uint8_t> bytes,
                                    std::optional<eGeneration> layout = std::nullopt);

// Appends an index block; VRC blocks have no items, and VRC3 blocks at most 255.
bool writeIndexBlock(QByteArray& out, const TVrc3Index& index);

// The 13-byte VRC3 end marker that closes every delivery of raw bytes.
void writeEndMarker(QByteArray& out);
// Whether the first kIndexSizeVrc3 bytes at p are an end marker.
inline bool isEndMarkerAt(const uint8_t* p)
{
    if (wordAt(p) != kSyncIndexVrc3)
        return false;
    for (size_t i = 4; i < kIndexSizeVrc3; ++i)
        if (p[i] != 0)
            return false;
    return true;
}
QByteArray endMarker();

// The chunk index record (the items go into the block's extra bytes).
IDX_T indexRecord(const TVrc3Index& index);

} // namespace vrc3
