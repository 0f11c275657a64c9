#pragma once

#include "bricks/messages/container/format.h"

#include <optional>
#include <span>

// Finding a sync word after the reader has lost its place: one byte at a time, at any offset.
namespace vrc3 {

struct TSyncHit
{
    size_t offset = 0; // of the sync word's first byte
    TSync sync;
};

// The first accepted sync word that stands wholly within `bytes`.
std::optional<TSyncHit> findSync(std::span<const uint8_t> bytes, unsigned mask = kMaskAny);

// The same over bytes that arrive in pieces (a queue of received blocks): offsets count from the
// first byte fed. Feeding stops at the first hit; reset() starts a new scan.
class cSyncScanner
{
public:
    explicit cSyncScanner(unsigned mask = kMaskAny) : mMask(mask) {}

    // The hit, if the sync word ends within this piece; the rest of the piece is not looked at.
    std::optional<TSyncHit> feed(std::span<const uint8_t> piece);
    size_t fed() const { return mFed; }
    void reset()
    {
        mWord = 0;
        mFed = 0;
    }

private:
    unsigned mMask;
    uint32_t mWord = 0;
    size_t mFed = 0;
};

} // namespace vrc3
