#pragma once

#include <QByteArray>

class QIODevice;

#include <cstdint>
#include <span>

namespace vrcexport {

// The bytes received and not yet consumed, with bounded little-endian reads at positions the
// caller keeps. A read that the buffered bytes do not reach throws an empty QString (more bytes
// are needed) and changes nothing.
class cDataSplitter
{
public:
    void append(const QByteArray& bytes);
    // Reads up to max bytes from the device straight behind the buffered ones; the device's result.
    qint64 appendFrom(QIODevice& device, qint64 max);
    qsizetype size() const { return mBuffer.size() - mFront; }
    // The unconsumed bytes as a view, valid until the next append.
    std::span<const uint8_t> view() const;

    QByteArray peekBytes(qsizetype pos, qsizetype n) const;
    void getBytes(QByteArray& out, qsizetype& pos, qsizetype n) const;
    uint8_t getUInt8(qsizetype& pos) const;
    uint16_t getUInt16(qsizetype& pos) const;
    uint32_t getUInt32(qsizetype& pos) const;
    // Through the first NUL at or after pos, the NUL included.
    void getString(QByteArray& out, qsizetype& pos) const;
    void remove(qsizetype n);

private:
    void compact(qsizetype room);
    void need(qsizetype pos, qsizetype n) const;

    static constexpr qsizetype kMinCapacity = 256 * 1024;

    QByteArray mBuffer;
    qsizetype mFront = 0; // consumed bytes still at the front of mBuffer
};

} // namespace vrcexport
