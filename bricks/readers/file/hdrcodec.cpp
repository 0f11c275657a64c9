/*
 * Packs offsets into eight-byte values and back without checking them; the index compares them
 * with the archive's size when it loads a cache.
 */
#include "bricks/readers/file/hdrcodec.h"

#include "bricks/messages/catalogue/bytes.h"

namespace hdrcodec {

QByteArray encodeFile(const QVector<quint64>& offsets)
{
    QByteArray out;
    out.reserve(offsets.size() * 8);
    cByteWriter w(out);
    for (quint64 o : offsets)
        w.u64(o);
    return out;
}

QVector<quint64> decodeFile(std::span<const uint8_t> bytes)
{
    QVector<quint64> offsets;
    offsets.reserve(qsizetype(bytes.size() / 8));
    cByteReader r(bytes);
    // Twenty bytes give two offsets; the last four stay unread.
    while (r.remaining() >= 8)
        offsets.append(r.u64());
    return offsets;
}

} // namespace hdrcodec
