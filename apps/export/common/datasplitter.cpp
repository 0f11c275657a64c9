/*
 * Queues incoming bytes and decodes numbers, byte runs and NUL-terminated strings from the
 * unconsumed part. Positions count from the first unconsumed byte, and a read moves just the
 * caller's position; bytes leave the queue through remove(). A caller can therefore be stopped
 * halfway through a unit by the throw in need() and decode it again from position 0 once more
 * bytes are appended.
 */
#include "apps/export/common/datasplitter.h"

#include "bricks/messages/catalogue/bytes.h"

#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cstring>

namespace vrcexport {

// One buffer of its own for the whole run: the unconsumed rest moves to the front and new bytes
// go behind it, so no block is allocated or freed per unit.
void cDataSplitter::compact(qsizetype room)
{
    const qsizetype rest = size();
    if (mFront > 0 && rest > 0)
        std::memmove(mBuffer.data(), mBuffer.constData() + mFront, size_t(rest));
    mBuffer.resize(rest);
    mFront = 0;
    // Doubling keeps regrowth rare: 1000 bytes left and room for 65536 give 133072, which the
    // minimum lifts to 262144.
    if (mBuffer.capacity() < rest + room)
        mBuffer.reserve(std::max<qsizetype>(kMinCapacity, 2 * (rest + room)));
}

void cDataSplitter::append(const QByteArray& bytes)
{
    compact(bytes.size());
    mBuffer.append(bytes);
}

qint64 cDataSplitter::appendFrom(QIODevice& device, qint64 max)
{
    const qsizetype rest = size();
    compact(qsizetype(max));
    mBuffer.resize(rest + qsizetype(max));
    const qint64 n = device.read(mBuffer.data() + rest, max);
    // Cuts the buffer back to what arrived: 100 old bytes and a read of 500 leave 600. A failed
    // read's -1 counts as 0, so the old bytes stay.
    mBuffer.resize(rest + qsizetype(std::max<qint64>(n, 0)));
    return n;
}

std::span<const uint8_t> cDataSplitter::view() const
{
    return byteView(mBuffer).subspan(size_t(mFront));
}

void cDataSplitter::need(qsizetype pos, qsizetype n) const
{
    // The subtraction cannot overflow as pos + n could. A pos beyond the end makes the right side
    // negative, so it throws even for n = 0.
    if (pos < 0 || n < 0 || n > size() - pos)
        throw QString();
}

QByteArray cDataSplitter::peekBytes(qsizetype pos, qsizetype n) const
{
    need(pos, n);
    return mBuffer.mid(mFront + pos, n);
}

void cDataSplitter::getBytes(QByteArray& out, qsizetype& pos, qsizetype n) const
{
    out = peekBytes(pos, n);
    pos += n;
}

uint8_t cDataSplitter::getUInt8(qsizetype& pos) const
{
    need(pos, 1);
    cByteReader r(view().subspan(size_t(pos)));
    const uint8_t v = r.u8();
    pos += 1;
    return v;
}

uint16_t cDataSplitter::getUInt16(qsizetype& pos) const
{
    need(pos, 2);
    cByteReader r(view().subspan(size_t(pos)));
    const uint16_t v = r.u16();
    pos += 2;
    return v;
}

uint32_t cDataSplitter::getUInt32(qsizetype& pos) const
{
    need(pos, 4);
    cByteReader r(view().subspan(size_t(pos)));
    const uint32_t v = r.u32();
    pos += 4;
    return v;
}

void cDataSplitter::getString(QByteArray& out, qsizetype& pos) const
{
    need(pos, 0);
    const auto rest = view().subspan(size_t(pos));
    const void* nul = std::memchr(rest.data(), 0, rest.size());
    if (!nul)
        throw QString();
    const qsizetype n = static_cast<const uint8_t*>(nul) - rest.data() + 1;
    getBytes(out, pos, n);
}

void cDataSplitter::remove(qsizetype n)
{
    need(0, n);
    // Moving the offset leaves the bytes in place, so views stay valid until compact() runs.
    mFront += n;
}

} // namespace vrcexport
