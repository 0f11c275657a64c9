/*
 * Cuts a stream of archive bytes at block boundaries. Held bytes and the new piece are treated as
 * one run: walk() moves through it by state, from scanning for a sync word to sizing a block to
 * waiting for its end, and returns how far it got. release() then hands out that many bytes and
 * holds the rest, so the two must be called in pairs with the same piece and count. The last
 * header that parsed gives the generation and channel types by which later records are sized.
 */
#include "bricks/readers/net/archiveframer.h"

#include "bricks/messages/container/datarecord.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"

#include <algorithm>
#include <cstring>

using namespace vrc3;

void cArchiveFramer::reset()
{
    mHeld.clear();
    mState = eState::Scan;
}

void cArchiveFramer::dropHeld()
{
    // The block's first byte was held and is now gone, so the stream stands at the start of that
    // block again and it must be sized anew.
    mHeld.clear();
    if (mState == eState::InBlock)
        mState = eState::AtBlock;
}

size_t cArchiveFramer::peek(std::span<const uint8_t> piece, size_t at, uint8_t* out, size_t n) const
{
    const size_t held = size_t(mHeld.size());
    size_t copied = 0;
    if (at < held) {
        const size_t k = std::min(n, held - at);
        std::memcpy(out, mHeld.constData() + at, k);
        copied = k;
        at += k;
    }
    // Wraps when the held bytes alone filled the request, but then copied equals n and the value
    // is not used.
    const size_t from = at - held;
    if (copied < n && from < piece.size()) {
        const size_t k = std::min(n - copied, piece.size() - from);
        std::memcpy(out + copied, piece.data() + from, k);
        copied += k;
    }
    return copied;
}

// Sizes the block at `at`; false when more bytes are needed. On bytes that cannot be a block the
// state becomes Scan.
bool cArchiveFramer::sizeBlock(std::span<const uint8_t> piece, size_t at, size_t total)
{
    uint8_t head[kMaxHeadSize];
    const size_t have = peek(piece, at, head, std::min(total - at, kMaxHeadSize));
    if (have < 4)
        return false;
    const std::span<const uint8_t> view(head, have);
    TSize size;
    // A sync word is tested before a record is assumed; without one, the bytes can only be sized
    // as a record, which needs the types of an earlier header.
    if (const auto sync = classifySync(wordAt(head))) {
        switch (sync->kind) {
        case eSync::Header:
            mBlock = eBlock::Header;
            size = headerBlockSize(view);
            break;
        case eSync::Index:
            mBlock = eBlock::Index;
            size = indexBlockSize(view, mHaveHeader ? std::optional(mGeneration) : std::nullopt);
            break;
        case eSync::ArchiveHeader:
            mBlock = eBlock::ArchiveHeader;
            size = TSize::okay(kArchiveHeaderSize);
            break;
        }
    } else if (mHaveHeader) {
        mBlock = eBlock::Record;
        size = recordSize(view, mGeneration, mTypes);
    } else {
        size = TSize::invalid("records before any header");
    }
    switch (size.status) {
    case eStatus::Ok:
        // At least 4, so that walk() moves forward with every block.
        mBlockSize = std::max<size_t>(size.size, 4);
        mState = eState::InBlock;
        return true;
    case eStatus::NeedMore:
        return false;
    case eStatus::Invalid:
        mState = eState::Scan;
        // True here means that the state has changed, not that a block was found; the caller must
        // look at mState.
        return true;
    }
    return false;
}

void cArchiveFramer::takeHeader(std::span<const uint8_t> piece, size_t at)
{
    // Copied into one array because the block may lie partly in the held bytes and partly in the
    // piece.
    QByteArray block(qsizetype(mBlockSize), Qt::Uninitialized);
    peek(piece, at, reinterpret_cast<uint8_t*>(block.data()), mBlockSize);
    const auto parsed =
        parseHeaderBlock({reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size())});
    // The earlier generation and types stay in force, and the block is still passed on.
    if (!parsed.ok())
        return;
    mHaveHeader = true;
    mGeneration = parsed.value.generation;
    mTypes = channelTypes(parsed.value);
}

size_t cArchiveFramer::walk(std::span<const uint8_t> piece, std::vector<TMark>* marks)
{
    const size_t total = size_t(mHeld.size()) + piece.size();
    size_t pos = 0;
    for (;;) {
        switch (mState) {
        case eState::Scan: {
            // One byte at a time, as the parser scans; a sync word may straddle held and piece.
            uint32_t word = 0;
            size_t fed = 0;
            size_t found = total;
            for (size_t i = pos; i < total; ++i) {
                const uint8_t b =
                    i < size_t(mHeld.size()) ? uint8_t(mHeld[qsizetype(i)]) : piece[i - size_t(mHeld.size())];
                // Each byte enters at the top, so after four the first one is lowest. The count in
                // fed keeps a half-filled word from matching.
                word = word >> 8 | uint32_t(b) << 24;
                if (++fed >= 4 && classifySync(word)) {
                    found = i - 3;
                    break;
                }
            }
            if (found == total) {
                // The last three bytes may begin a sync word: of 10 bytes without one, 7 are
                // released and 3 held. The max keeps the position from going back over bytes
                // already passed.
                pos = std::max(pos, total >= 3 ? total - 3 : size_t(0));
                return pos;
            }
            pos = found;
            mState = eState::AtBlock;
            break;
        }
        case eState::AtBlock:
            if (!sizeBlock(piece, pos, total))
                return pos;
            // Without this step the scan would find the same sync word again and the loop would
            // not end.
            if (mState == eState::Scan)
                ++pos; // not a block here: look further on, past this byte
            break;
        case eState::InBlock:
            if (total - pos < mBlockSize)
                return pos;
            // Must come before the next block is sized, since record sizes depend on this header's
            // types.
            if (mBlock == eBlock::Header)
                takeHeader(piece, pos);
            if (marks && (mBlock == eBlock::Header || mBlock == eBlock::Index))
                marks->push_back({pos, mBlock == eBlock::Header ? eMark::Header : eMark::Index});
            pos += mBlockSize;
            mState = eState::AtBlock;
            break;
        }
    }
}

void cArchiveFramer::release(std::span<const uint8_t> piece, size_t n, uint8_t* out)
{
    const size_t held = size_t(mHeld.size());
    // Copied out first, as the held bytes are changed below.
    if (n > 0)
        peek(piece, 0, out, n);
    if (n <= held) {
        mHeld.remove(0, qsizetype(n));
        mHeld.append(reinterpret_cast<const char*>(piece.data()), qsizetype(piece.size()));
    } else {
        // All held bytes are used up, so the rest lies in the piece: with 100 held and n = 450, it
        // starts at 350.
        const size_t from = n - held;
        mHeld =
            QByteArray(reinterpret_cast<const char*>(piece.data() + from), qsizetype(piece.size() - from));
    }
}

QByteArray cArchiveFramer::feed(std::span<const uint8_t> piece, std::vector<TMark>* marks)
{
    const size_t n = walk(piece, marks);
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    release(piece, n, reinterpret_cast<uint8_t*>(out.data()));
    return out;
}
