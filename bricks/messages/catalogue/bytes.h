#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// Little-endian access to bytes that came from outside (files, the network) or go back there.
// The reader never reads past its view: a read that does not fit returns zeros, marks the reader
// failed and leaves its position where the failed read began, so a caller checks ok() once after
// a run of reads.
class cByteReader
{
public:
    cByteReader() = default;
    explicit cByteReader(std::span<const uint8_t> bytes) : mBytes(bytes) {}

    bool ok() const { return mOk; }
    size_t pos() const { return mPos; }
    size_t size() const { return mBytes.size(); }
    size_t remaining() const { return mBytes.size() - mPos; }
    std::span<const uint8_t> view() const { return mBytes; }

    // Marks the reader failed (a caller found a value it cannot accept).
    void fail() { mOk = false; }

    bool skip(size_t n)
    {
        if (!want(n))
            return false;
        mPos += n;
        return true;
    }

    uint8_t u8() { return uint8_t(le(1)); }
    uint16_t u16() { return uint16_t(le(2)); }
    uint32_t u32() { return uint32_t(le(4)); }
    uint64_t u64() { return le(8); }
    int32_t i32() { return int32_t(u32()); }
    float f32()
    {
        uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // The next n bytes as a view into the input (empty and failed when fewer remain).
    std::span<const uint8_t> bytes(size_t n)
    {
        if (!want(n))
            return {};
        auto s = mBytes.subspan(mPos, n);
        mPos += n;
        return s;
    }

    // A NUL-ended text that must end within the next `limit` bytes (and within the view); the NUL
    // is consumed and not part of the result.
    QByteArray text(size_t limit = SIZE_MAX)
    {
        if (!mOk)
            return {};
        size_t end = mPos + std::min(limit, remaining());
        for (size_t i = mPos; i < end; ++i) {
            if (mBytes[i] == 0) {
                QByteArray t(reinterpret_cast<const char*>(mBytes.data() + mPos), qsizetype(i - mPos));
                mPos = i + 1;
                return t;
            }
        }
        mOk = false;
        return {};
    }

private:
    bool want(size_t n)
    {
        if (!mOk || n > remaining()) {
            mOk = false;
            return false;
        }
        return true;
    }
    uint64_t le(size_t n)
    {
        if (!want(n))
            return 0;
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= uint64_t(mBytes[mPos + i]) << (8 * i);
        mPos += n;
        return v;
    }

    std::span<const uint8_t> mBytes;
    size_t mPos = 0;
    bool mOk = true;
};

// Appends little-endian values to a byte array.
class cByteWriter
{
public:
    explicit cByteWriter(QByteArray& out) : mOut(out) {}

    void u8(uint8_t v) { mOut.append(char(v)); }
    void u16(uint16_t v) { le(v, 2); }
    void u32(uint32_t v) { le(v, 4); }
    void u64(uint64_t v) { le(v, 8); }
    void i32(int32_t v) { le(uint32_t(v), 4); }
    void f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void bytes(std::span<const uint8_t> b)
    {
        mOut.append(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    }
    void bytes(const QByteArray& b) { mOut.append(b); }
    // The text up to its first NUL, then a NUL.
    void text(const QByteArray& t)
    {
        qsizetype n = t.indexOf('\0');
        mOut.append(t.constData(), n < 0 ? t.size() : n);
        mOut.append('\0');
    }
    void zeros(size_t n) { mOut.append(qsizetype(n), '\0'); }

    qsizetype size() const { return mOut.size(); }
    QByteArray& out() { return mOut; }

private:
    void le(uint64_t v, int n)
    {
        char b[8];
        for (int i = 0; i < n; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        mOut.append(b, n);
    }

    QByteArray& mOut;
};

// A QByteArray's bytes as a bounded view (valid while the array is neither changed nor freed).
inline std::span<const uint8_t> byteView(const QByteArray& a)
{
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}
