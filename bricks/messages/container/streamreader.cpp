/*
 * Turns a byte stream into items, one per call of next. Until a header has been parsed only a
 * header is accepted; after that a sync word selects the block parser, and bytes without one are
 * read as a data record, sized with the generation and channel types of the latest header. Each
 * returned item moves mPos forward, over damaged bytes too, so repeated calls reach the end.
 */
#include "bricks/messages/container/streamreader.h"

#include "bricks/messages/container/syncscan.h"

namespace vrc3 {

bool cVrc3StreamReader::next(TItem& item)
{
    item = TItem{};
    if (mPos >= mBytes.size())
        return false;
    return mHasHeader ? nextBlock(item) : nextHeader(item);
}

// Skips from `from` to the next accepted sync word (or to the end), reporting mPos..there.
bool cVrc3StreamReader::skipTo(TItem& item, unsigned mask, const char* why, size_t from)
{
    from = std::min(from, mBytes.size());
    auto hit = findSync(mBytes.subspan(from), mask);
    const size_t end = hit ? from + hit->offset : mBytes.size();
    item.kind = eItem::Skipped;
    item.offset = mPos;
    // Measured from mPos rather than from the search start, so the bytes stepped over before the
    // search are reported as well.
    item.size = end - mPos;
    item.error = why;
    mPos = end;
    return true;
}

bool cVrc3StreamReader::truncated(TItem& item, const char* why)
{
    item.kind = eItem::Truncated;
    item.offset = mPos;
    item.size = mBytes.size() - mPos;
    item.error = why;
    mPos = mBytes.size();
    return true;
}

template <class T> bool cVrc3StreamReader::invalid(TItem& item, const TParsed<T>& parsed)
{
    // Too few bytes is final here, since the whole input is already in memory.
    if (parsed.status == eStatus::NeedMore)
        return truncated(item, "the input ends inside a block");
    // Past the sync word, then on to the next one.
    return skipTo(item, mHasHeader ? kMaskAny : kMaskHeaders, parsed.error, mPos + 4);
}

bool cVrc3StreamReader::nextHeader(TItem& item)
{
    auto hit = findSync(mBytes.subspan(mPos), kMaskHeaders);
    // A hit at offset 0 must not go to skipTo, which would find the same word again and skip
    // nothing.
    if (!hit || hit->offset > 0)
        return skipTo(item, kMaskHeaders, "bytes before a header", mPos);
    auto parsed = parseHeaderBlock(mBytes.subspan(mPos));
    if (!parsed.ok())
        return invalid(item, parsed);
    mHasHeader = true;
    mGeneration = parsed.value.generation;
    // Qualified because the member function channelTypes hides the free one. A later header in the
    // stream replaces the whole table.
    mTypes = vrc3::channelTypes(parsed.value);
    item.kind = eItem::Header;
    item.offset = mPos;
    item.size = parsed.size;
    item.header = std::move(parsed.value);
    mPos += parsed.size;
    return true;
}

bool cVrc3StreamReader::nextBlock(TItem& item)
{
    const auto rest = mBytes.subspan(mPos);
    if (rest.size() < 4)
        return truncated(item, "the input ends inside a block");
    auto sync = classifySync(wordAt(rest.data()));
    item.offset = mPos;
    if (sync && sync->kind == eSync::Header) {
        return nextHeader(item);
    }
    if (sync && sync->kind == eSync::Index) {
        auto parsed = parseIndexBlock(rest);
        if (!parsed.ok())
            return invalid(item, parsed);
        item.kind = eItem::Index;
        item.size = parsed.size;
        item.index = parsed.value;
        mPos += parsed.size;
        return true;
    }
    // Only the archive header word is left here, as the other two kinds have returned above.
    if (sync) {
        auto parsed = parseArchiveHeaderBlock(rest);
        if (!parsed.ok())
            return invalid(item, parsed);
        item.kind = eItem::ArchiveHeader;
        item.size = parsed.size;
        item.archiveHeader = parsed.value;
        mPos += parsed.size;
        return true;
    }
    auto parsed = parseRecord(rest, mGeneration, mTypes);
    // The four bytes at mPos are no sync word, so the search starts just one byte on; a sync word
    // may begin inside them.
    if (parsed.status == eStatus::Invalid)
        return skipTo(item, kMaskAny, parsed.error, mPos + 1);
    if (!parsed.ok())
        return truncated(item, "a record runs past the end of the input");
    item.kind = eItem::Record;
    item.size = parsed.size;
    item.record = parsed.value;
    mPos += parsed.size;
    return true;
}

} // namespace vrc3
