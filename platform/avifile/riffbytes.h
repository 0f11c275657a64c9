#pragma once

#include <QByteArray>

#include <cstdint>

// Little-endian appends and patches for RIFF structures; the one byte layer of the AVI writer.
namespace avifile {

constexpr uint32_t fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

inline void putU16(QByteArray& out, uint16_t v)
{
    const char b[2] = {char(v), char(v >> 8)};
    out.append(b, 2);
}

inline void putU32(QByteArray& out, uint32_t v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(b, 4);
}

inline void putU64(QByteArray& out, uint64_t v)
{
    putU32(out, uint32_t(v));
    putU32(out, uint32_t(v >> 32));
}

inline void patchU32(QByteArray& out, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(v >> (8 * i));
}

// A chunk: its id, its size and the body, padded to an even length.
inline void putChunk(QByteArray& out, uint32_t id, const QByteArray& body)
{
    putU32(out, id);
    putU32(out, uint32_t(body.size()));
    out += body;
    if (body.size() & 1)
        out.append('\0');
}

// A LIST of the given type around an already built body.
inline void putList(QByteArray& out, uint32_t type, const QByteArray& body)
{
    putU32(out, fourcc("LIST"));
    putU32(out, uint32_t(body.size() + 4));
    putU32(out, type);
    out += body;
}

} // namespace avifile
