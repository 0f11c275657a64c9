#include "bricks/parser/bytequeue.h"

#include "bricks/messages/container/format.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/container/zerowords.h"

#include <algorithm>
#include <cstring>

namespace {

std::span<const uint8_t> bytesOf(const cMemBlock& block)
{
    return {static_cast<const uint8_t*>(block.GetData()), block.GetSize()};
}

} // namespace

template <class F> void cVrc3ByteQueue::forEachPiece(size_t from, F&& f) const
{
    size_t skip = mReadOffset + from;
    for (const cMemBlock& block : mBlocks) {
        const std::span<const uint8_t> bytes = bytesOf(block);
        if (skip >= bytes.size()) {
            skip -= bytes.size();
            continue;
        }
        if (!f(bytes.subspan(skip)))
            return;
        skip = 0;
    }
}

void cVrc3ByteQueue::Append(const cMemBlock& block)
{
    if (block.GetSize() == 0)
        return;
    mBlocks.push_back(block);
    mBuffered += block.GetSize();
}

bool cVrc3ByteQueue::Read(void* dst, size_t n, size_t distance) const
{
    if (distance > Available() || n > Available() - distance)
        return false;
    if (n == 0)
        return true;
    auto* out = static_cast<uint8_t*>(dst);
    size_t left = n;
    forEachPiece(distance, [&](std::span<const uint8_t> piece) {
        const size_t take = std::min(left, piece.size());
        std::memcpy(out, piece.data(), take);
        out += take;
        left -= take;
        return left > 0;
    });
    return true;
}

std::span<const uint8_t> cVrc3ByteQueue::Contiguous(size_t n, size_t distance, TOwners* owners) const
{
    if (n == 0 || distance > Available() || n > Available() - distance)
        return {};
    TOwners found;
    const uint8_t* start = nullptr;
    const uint8_t* next = nullptr; // where the stretch goes on
    size_t left = n;
    size_t skip = mReadOffset + distance;
    for (const cMemBlock& block : mBlocks) {
        const std::span<const uint8_t> bytes = bytesOf(block);
        if (skip >= bytes.size()) {
            skip -= bytes.size();
            continue;
        }
        if (!start) {
            start = bytes.data() + skip;
        } else if (bytes.data() != next || found.count == TOwners::kMax) {
            return {};
        }
        found.blocks[found.count++] = &block;
        const size_t take = std::min(left, bytes.size() - skip);
        left -= take;
        if (left == 0)
            break;
        next = bytes.data() + bytes.size();
        skip = 0;
    }
    if (left != 0)
        return {};
    if (owners)
        *owners = found;
    return {start, n};
}

void cVrc3ByteQueue::Consume(size_t n)
{
    if (n >= Available()) {
        mPosition += mBuffered;
        mBlocks.clear();
        mReadOffset = 0;
        mBuffered = 0;
        return;
    }
    mReadOffset += n;
    while (!mBlocks.empty() && mBlocks.front().GetSize() <= mReadOffset) {
        const size_t size = mBlocks.front().GetSize();
        mReadOffset -= size;
        mBuffered -= size;
        mPosition += size;
        mBlocks.pop_front();
    }
}

void cVrc3ByteQueue::Reset()
{
    mNoMarkerFrom = mNoMarkerTo = 0;
    mBlocks.clear();
    mPosition = 0;
    mReadOffset = 0;
    mBuffered = 0;
}

std::optional<vrc3::TSyncHit> cVrc3ByteQueue::FindSync(unsigned mask, size_t from) const
{
    vrc3::cSyncScanner scanner(mask);
    std::optional<vrc3::TSyncHit> hit;
    forEachPiece(from, [&](std::span<const uint8_t> piece) {
        hit = scanner.feed(piece);
        return !hit;
    });
    if (hit)
        hit->offset += from;
    return hit;
}

bool cVrc3ByteQueue::EndMarkerAt(size_t at) const
{
    uint8_t bytes[vrc3::kIndexSizeVrc3];
    return Read(bytes, sizeof bytes, at) && vrc3::isEndMarkerAt(bytes);
}

std::optional<size_t> cVrc3ByteQueue::FindEndMarker(size_t from) const
{
    const uint64_t read = ReadPoint();
    if (read + from < mNoMarkerFrom || read + from > mNoMarkerTo)
        mNoMarkerFrom = mNoMarkerTo = read + from;
    else
        from = size_t(mNoMarkerTo - read);

    // An end marker ends in nine zero bytes, and any nine bytes in a row hold a zero 32-bit word
    // at an address that is a multiple of 4. So only the few places near such a word are looked
    // at closely, and the bytes between are passed over a vector at a time. A marker cut by the
    // edge of a block is looked for at each edge.
    constexpr size_t kMarker = vrc3::kIndexSizeVrc3;
    std::optional<size_t> found;
    const auto tryAt = [&](size_t at) {
        if (at >= from && EndMarkerAt(at))
            found = at;
        return found.has_value();
    };
    size_t pieceAt = 0; // queue offset of the current piece's first byte
    forEachPiece(0, [&](std::span<const uint8_t> piece) {
        const size_t pieceEnd = pieceAt + piece.size();
        if (pieceEnd <= from) {
            pieceAt = pieceEnd;
            return true;
        }
        // Markers that begin in earlier pieces and end in this one, looked for in one copy of
        // the bytes around the edge.
        if (pieceAt > 0) {
            const size_t first = std::max(from, pieceAt >= kMarker - 1 ? pieceAt - (kMarker - 1) : 0);
            uint8_t edge[2 * kMarker];
            const size_t n = std::min(sizeof edge, Available() - first);
            if (first < pieceAt && Read(edge, n, first)) {
                for (size_t at = first; at < pieceAt && at - first + kMarker <= n; ++at) {
                    if (vrc3::isEndMarkerAt(edge + (at - first))) {
                        found = at;
                        return false;
                    }
                }
            }
        }
        const size_t skip = from > pieceAt ? from - pieceAt : 0;
        vrc3::forEachZeroWord(piece.subspan(skip), [&](size_t zero) {
            const size_t word = pieceAt + skip + zero;
            for (size_t at = word >= 9 ? word - 9 : 0; at + 4 <= word; ++at)
                if (tryAt(at))
                    return false;
            return true;
        });
        pieceAt = pieceEnd;
        return !found;
    });
    // A marker may yet start in the last bytes, not all of it here.
    const size_t passed =
        found ? *found : std::max(from, Available() >= kMarker ? Available() - (kMarker - 1) : 0);
    mNoMarkerTo = std::max(mNoMarkerTo, read + passed);
    return found;
}
