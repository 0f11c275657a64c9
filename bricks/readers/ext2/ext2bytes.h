#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Little-endian fields of on-disk records. A field that does not lie wholly inside the view reads
// as zero; callers check a record's length once before reading its fields.
namespace ext2bytes {

inline uint16_t le16(std::span<const uint8_t> b, size_t off)
{
    if (off > b.size() || b.size() - off < 2)
        return 0;
    return uint16_t(b[off] | b[off + 1] << 8);
}

inline uint32_t le32(std::span<const uint8_t> b, size_t off)
{
    if (off > b.size() || b.size() - off < 4)
        return 0;
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
           uint32_t(b[off + 3]) << 24;
}

} // namespace ext2bytes
