#include "messages/container/syncscan.h"

namespace vrc3 {

std::optional<TSyncHit> findSync(std::span<const uint8_t> bytes, unsigned mask)
{
    cSyncScanner scanner(mask);
    return scanner.feed(bytes);
}

std::optional<TSyncHit> cSyncScanner::feed(std::span<const uint8_t> piece)
{
    for (uint8_t b : piece) {
        // The first byte of a little-endian word is its lowest.
        mWord = (mWord >> 8) | uint32_t(b) << 24;
        ++mFed;
        if (mFed >= 4 && (maskOf(mWord) & mMask) != 0)
            return TSyncHit{mFed - 4, *classifySync(mWord)};
    }
    return std::nullopt;
}

} // namespace vrc3
