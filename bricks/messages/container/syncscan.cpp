#include "bricks/messages/container/syncscan.h"

#include <algorithm>
#include <cstring>

namespace vrc3 {

namespace {

// Every sync word holds this byte as its first or its third byte.
constexpr uint8_t kSyncKeyByte = 0x05;

} // namespace

std::optional<TSyncHit> findSync(std::span<const uint8_t> bytes, unsigned mask)
{
    cSyncScanner scanner(mask);
    return scanner.feed(bytes);
}

std::optional<TSyncHit> cSyncScanner::feed(std::span<const uint8_t> piece)
{
    // The words that end within the first three bytes begin in earlier pieces: byte by byte.
    const size_t n = piece.size();
    const size_t head = std::min<size_t>(n, 3);
    for (size_t i = 0; i < head; ++i) {
        // The first byte of a little-endian word is its lowest.
        mWord = (mWord >> 8) | uint32_t(piece[i]) << 24;
        ++mFed;
        if (mFed >= 4 && (maskOf(mWord) & mMask) != 0)
            return TSyncHit{mFed - 4, *classifySync(mWord)};
    }
    if (n <= 3)
        return std::nullopt;

    // The words wholly within the piece: only those around a key byte can be sync words, and a
    // key byte is found far quicker than every word is looked at.
    const uint8_t* bytes = piece.data();
    const size_t base = mFed - 3; // the stream offset of the piece's first byte
    const uint8_t* p = bytes;
    while ((p = static_cast<const uint8_t*>(std::memchr(p, kSyncKeyByte, size_t(bytes + n - p))))) {
        const size_t at = size_t(p - bytes);
        for (size_t s = at >= 2 ? at - 2 : 0; s <= at && s + 4 <= n; ++s) {
            const uint32_t word = wordAt(bytes + s);
            if ((maskOf(word) & mMask) != 0) {
                mWord = word;
                mFed = base + s + 4;
                return TSyncHit{base + s, *classifySync(word)};
            }
        }
        ++p;
    }
    mWord = wordAt(bytes + n - 4);
    mFed = base + n;
    return std::nullopt;
}

} // namespace vrc3
