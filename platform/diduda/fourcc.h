#pragma once

#include <cstdint>
#include <string>

// A FourCC is a 32-bit value whose four bytes, lowest first, spell four ASCII characters:
// FOURCC("Hdr3") == 0x33726448. Brick classes, formats, message kinds and notification codes
// are all FourCCs.
constexpr uint32_t FOURCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

static_assert(FOURCC("Hdr3") == 0x33726448u);

// The four characters of a FourCC, for logs and tools.
inline std::string fourccText(uint32_t v)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        char c = char((v >> (8 * i)) & 0xFF);
        s[i] = (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}
