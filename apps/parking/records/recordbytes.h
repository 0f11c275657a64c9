#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

// Little-endian fields and zero-terminated text fields inside the fixed records. Callers pass
// offsets that lie inside their own record, so no check is made here.
namespace parkingbytes {

inline int32_t readI32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return int32_t(uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24);
}

inline uint32_t readU32(const char* p)
{
    return uint32_t(readI32(p));
}

inline int16_t readI16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return int16_t(uint16_t(u[0] | u[1] << 8));
}

inline void writeI32(char* p, int32_t v)
{
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        p[i] = char((u >> (8 * i)) & 0xFF);
}

inline void writeI16(char* p, int16_t v)
{
    const auto u = uint16_t(v);
    p[0] = char(u & 0xFF);
    p[1] = char(u >> 8);
}

// At most width - 1 bytes up to the first zero byte, as local 8-bit text.
QString readText(const char* p, int width);
// Raw bytes of a text field up to the first zero byte, at most width - 1.
QByteArray readRaw(const char* p, int width);
// Zero-fills the field and stores at most width - 1 bytes of the text (never half a character).
void writeText(char* p, int width, const QString& text);

} // namespace parkingbytes
