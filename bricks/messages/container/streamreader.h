#pragma once

#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/datarecord.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"

#include <span>

// Walks a whole container stream held in memory (a file, a delivery) block by block, without the
// parser brick: the header, index blocks, archive header blocks and data records in stream order,
// with what had to be skipped between them. Views in the items point into the walked bytes.
namespace vrc3 {

class cVrc3StreamReader
{
public:
    enum class eItem
    {
        Header,
        Index,
        ArchiveHeader,
        Record,
        Skipped,   // bytes that are no block (garbage, an invalid block, a record that cannot be sized)
        Truncated, // the input ends inside a block
    };

    struct TItem
    {
        eItem kind = eItem::Skipped;
        size_t offset = 0; // of the item's first byte
        size_t size = 0;
        const char* error = nullptr; // why bytes were skipped or a block is cut off
        TVrc3Header header;
        TVrc3Index index;
        ARCHIVE_T_HDR archiveHeader;
        TVrc3Record record;
    };

    explicit cVrc3StreamReader(std::span<const uint8_t> bytes) : mBytes(bytes) {}

    // The next item; false at the end of the input.
    bool next(TItem& item);

    bool hasHeader() const { return mHasHeader; }
    eGeneration generation() const { return mGeneration; }
    const TChannelTypes& channelTypes() const { return mTypes; }
    size_t pos() const { return mPos; }

private:
    bool skipTo(TItem& item, unsigned mask, const char* why, size_t from);
    bool nextHeader(TItem& item);
    bool nextBlock(TItem& item);
    bool truncated(TItem& item, const char* why);
    template <class T> bool invalid(TItem& item, const TParsed<T>& parsed);

    std::span<const uint8_t> mBytes;
    size_t mPos = 0;
    bool mHasHeader = false;
    eGeneration mGeneration = eGeneration::Vrc3;
    TChannelTypes mTypes{};
};

} // namespace vrc3
