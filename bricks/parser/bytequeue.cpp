#include "bytequeue.h"

#include "messages/container/format.h"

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

std::span<const uint8_t> cVrc3ByteQueue::Contiguous(size_t n, size_t distance, const cMemBlock** owner) const
{
    if (n == 0 || distance > Available() || n > Available() - distance)
        return {};
    size_t skip = mReadOffset + distance;
    for (const cMemBlock& block : mBlocks) {
        const std::span<const uint8_t> bytes = bytesOf(block);
        if (skip >= bytes.size()) {
            skip -= bytes.size();
            continue;
        }
        if (bytes.size() - skip < n)
            return {};
        if (owner)
            *owner = &block;
        return bytes.subspan(skip, n);
    }
    return {};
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

std::optional<size_t> cVrc3ByteQueue::FindEndMarker(size_t from) const
{
    const uint64_t read = ReadPoint();
    if (read + from < mNoMarkerFrom || read + from > mNoMarkerTo)
        mNoMarkerFrom = mNoMarkerTo = read + from;
    else
        from = size_t(mNoMarkerTo - read);
    std::optional<size_t> found;
    size_t passed = from; // the offsets below it hold no end marker
    for (;;) {
        const std::optional<vrc3::TSyncHit> hit = FindSync(vrc3::kMaskIndexVrc3, from);
        if (!hit) {
            // A word may yet start in the last three bytes.
            if (Available() >= 3)
                passed = std::max(from, Available() - 3);
            break;
        }
        passed = hit->offset;
        uint8_t rest[vrc3::kIndexSizeVrc3 - 4];
        if (!Read(rest, sizeof rest, hit->offset + 4))
            break;
        if (std::all_of(std::begin(rest), std::end(rest), [](uint8_t b) { return b == 0; })) {
            found = hit->offset;
            break;
        }
        from = hit->offset + 1;
    }
    mNoMarkerTo = std::max(mNoMarkerTo, read + passed);
    return found;
}
