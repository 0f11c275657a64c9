// Damage inside a chunk: a record length that runs over the next block, and an index block that
// looks like the end marker but has records after it. Either costs at most its own chunk.
#include "bricks/parser/parser.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/datarecord.h"
#include "platform/gantry/debuglog.h"

#include <algorithm>

using namespace vrc3;

namespace {

// How far after the current chunk's start the next index block may lie and still be taken for
// the one a damaged record length ran over.
constexpr uint32_t kMaxIndexStepSeconds = 24 * 3600;

} // namespace

CVrc3Parser::eBlockLook CVrc3Parser::LookAtBlock(size_t at, const TSync& sync) const
{
    switch (sync.kind) {
    case eSync::Header: {
        uint8_t head[kHeaderHeadSize];
        if (!mBytes.Read(head, sizeof head, at))
            return eBlockLook::Unknown;
        return headerBlockSize(head).ok() ? eBlockLook::Block : eBlockLook::NoBlock;
    }
    case eSync::ArchiveHeader: {
        uint8_t bytes[kArchiveHeaderSize];
        if (!mBytes.Read(bytes, sizeof bytes, at))
            return eBlockLook::Unknown;
        const TParsed<ARCHIVE_T_HDR> parsed = parseArchiveHeaderBlock(bytes);
        return parsed.ok() && parsed.value.length <= kMaxArchiveHeaderData ? eBlockLook::Block
                                                                           : eBlockLook::NoBlock;
    }
    case eSync::Index:
        break;
    }
    uint8_t bytes[kIndexSizeVrc];
    if (!mBytes.Read(bytes, sizeof bytes, at))
        return eBlockLook::Unknown;
    if (mBytes.EndMarkerAt(at))
        return eBlockLook::Block;
    // An index block that a damaged length runs over follows the chunk being parsed closely in
    // time; a sync word that merely happens to stand in a record's bytes almost never does.
    const uint32_t time = cByteReader({bytes + 4, 4}).u32();
    const uint32_t current = mIndex.GetRecord() ? mIndex.GetRecord()->time : 0;
    if (current == 0)
        return eBlockLook::Block;
    return time >= current && time - current <= kMaxIndexStepSeconds ? eBlockLook::Block
                                                                     : eBlockLook::NoBlock;
}

std::optional<size_t> CVrc3Parser::DamagedLengthCut(size_t inStream)
{
    // The first block after the record's head is looked for once and remembered for the records
    // that follow up to it; the bytes are scanned once however many records and deliveries they
    // come in.
    const uint64_t start = mBytes.ReadPoint();
    const uint64_t payload = start + kRecordHeadSize;
    const uint64_t end = start + inStream;
    const uint64_t buffered = start + mBytes.Available();
    if (payload < mBlockScanFrom || (mBlockAt && payload > *mBlockAt)) {
        mBlockScanFrom = payload;
        mBlockScanTo = payload;
        mBlockAt.reset();
    }
    uint64_t from = std::max(payload, mBlockScanTo);
    while (!mBlockAt && from + 4 <= buffered) {
        const std::optional<TSyncHit> hit = mBytes.FindSync(kMaskAny, size_t(from - start));
        if (!hit) {
            from = buffered - 3;
            break;
        }
        const uint64_t at = start + hit->offset;
        const eBlockLook look = LookAtBlock(hit->offset, hit->sync);
        if (look == eBlockLook::Block)
            mBlockAt = at;
        else if (look == eBlockLook::Unknown && end > buffered) {
            from = at; // judged once more of it is buffered
            break;
        }
        from = at + 1;
    }
    mBlockScanTo = std::max(mBlockScanTo, from);
    if (mBlockAt && *mBlockAt < end)
        return size_t(*mBlockAt - start);
    return std::nullopt;
}

void CVrc3Parser::ForgetScans()
{
    mBlockScanFrom = ~uint64_t(0);
    mBlockScanTo = 0;
    mBlockAt.reset();
}

bool CVrc3Parser::RecordsFollow(size_t at) const
{
    uint8_t next[4];
    return mBytes.Read(next, sizeof next, at) && !classifySync(wordAt(next));
}

void CVrc3Parser::LogDamage(const QString& what) const
{
    cDebugLog::Write_to_log(
        QStringLiteral("'CVrc3Parser' at stream offset %1: %2").arg(mBytes.ReadPoint()).arg(what));
}
