#pragma once

#include "platform/diduda/memblock.h"
#include "platform/diduda/sliceblock.h"
#include "bricks/messages/container/syncscan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

// The raw bytes the parser has received and not yet consumed: the received blocks themselves,
// never joined into one buffer. Offsets given to the operations count from the read point.
class cVrc3ByteQueue
{
public:
    // Appends a block of raw bytes (its node size is its byte count).
    void Append(const cMemBlock& block);

    // Copies n bytes that stand `distance` bytes after the read point; false, and nothing copied,
    // when fewer than distance + n bytes are buffered beyond the read point.
    bool Read(void* dst, size_t n, size_t distance = 0) const;

    // The blocks a contiguous stretch of bytes lies in.
    struct TOwners
    {
        static constexpr size_t kMax = kMaxSliceOwners;
        std::array<const cMemBlock*, kMax> blocks{};
        size_t count = 0;
        std::span<const cMemBlock* const> span() const { return {blocks.data(), count}; }
    };

    // The n bytes at `distance` as one view when they lie in one block, or in up to TOwners::kMax
    // blocks whose bytes follow each other in memory (a reader that reads into one larger buffer
    // sends such blocks); empty otherwise. With `owners`, the blocks they lie in.
    std::span<const uint8_t> Contiguous(size_t n, size_t distance = 0, TOwners* owners = nullptr) const;

    // Moves the read point by n bytes, dropping the blocks that lie wholly before it; consuming
    // everything buffered (or more) drops every block.
    void Consume(size_t n);
    void Reset();

    // The first accepted sync word at or after `from` (its offset from the read point).
    std::optional<vrc3::TSyncHit> FindSync(unsigned mask, size_t from = 0) const;
    // Where the first end marker (a 13-byte index block of time 0, second word 0 and no items)
    // starts at or after `from`, when one is buffered whole.
    std::optional<size_t> FindEndMarker(size_t from = 0) const;
    // Whether a whole end marker starts at `at`.
    bool EndMarkerAt(size_t at) const;

    size_t Available() const { return mBuffered - mReadOffset; }
    // Stream offset of the first byte of the first block.
    uint64_t Position() const { return mPosition; }
    // Stream offset of the read point.
    uint64_t ReadPoint() const { return mPosition + mReadOffset; }
    size_t BlockCount() const { return mBlocks.size(); }

private:
    // Calls f(piece) for the buffered bytes from `from` onwards, block by block, until f returns false.
    template <class F> void forEachPiece(size_t from, F&& f) const;

    std::deque<cMemBlock> mBlocks;
    // Stream offsets [from, to) at which no end marker starts, as far as the last search saw: a
    // record waiting for its last bytes is looked at again on every delivery, and its bytes are
    // not scanned again each time.
    mutable uint64_t mNoMarkerFrom = 0;
    mutable uint64_t mNoMarkerTo = 0;
    uint64_t mPosition = 0;
    size_t mReadOffset = 0; // bytes of the blocks already consumed
    size_t mBuffered = 0;   // bytes in the blocks
};
