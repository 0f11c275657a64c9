#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

// Test inputs live in heap buffers of exactly their size, so that AddressSanitizer reports any
// read past their end.
inline std::vector<uint8_t> exact(const QByteArray& a, size_t n = SIZE_MAX)
{
    n = std::min(n, size_t(a.size()));
    return std::vector<uint8_t>(a.constData(), a.constData() + n);
}

inline QByteArray le32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

inline QByteArray le16(uint16_t v)
{
    QByteArray b(2, '\0');
    b[0] = char(v);
    b[1] = char(v >> 8);
    return b;
}
