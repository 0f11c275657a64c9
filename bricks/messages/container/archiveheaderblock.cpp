/*
 * Sizes, reads and writes the archive header block, handling the sync word here and leaving the
 * fields after it to the record codec.
 */
#include "bricks/messages/container/archiveheaderblock.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/catalogue/wire.h"
#include "bricks/messages/container/format.h"

namespace vrc3 {

TSize archiveHeaderBlockSize(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4)
        return TSize::needMore(4);
    cByteReader r(bytes);
    // Judged as soon as 4 bytes are there, so other data is refused without waiting for a full
    // block.
    if (r.u32() != kSyncArchiveHeader)
        return TSize::invalid("no archive header sync word");
    if (bytes.size() < kArchiveHeaderSize)
        return TSize::needMore(kArchiveHeaderSize);
    return TSize::okay(kArchiveHeaderSize);
}

TParsed<ARCHIVE_T_HDR> parseArchiveHeaderBlock(std::span<const uint8_t> bytes)
{
    const TSize size = archiveHeaderBlockSize(bytes);
    if (!size.ok())
        return failed<ARCHIVE_T_HDR>(size);
    TParsed<ARCHIVE_T_HDR> out{eStatus::Ok, size.size, nullptr, {}};
    // The sync word is no field of ARCHIVE_T_HDR, so decoding starts behind it, at byte 4.
    cByteReader r(bytes.subspan(4, kArchiveHeaderSize - 4));
    decode(r, out.value);
    return out;
}

void writeArchiveHeaderBlock(QByteArray& out, const ARCHIVE_T_HDR& block)
{
    cByteWriter w(out);
    w.u32(kSyncArchiveHeader);
    encode(w, block);
}

} // namespace vrc3
