#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// One recorder as the local discovery service reports it: a record of exactly 2960 bytes,
// little-endian. This class is the one place that knows the field offsets; the discovery client,
// the service, the viewer's device list and the launcher all read and write records through it.
// Text fields are fixed-width: a text ends at its first zero byte or at the field's width.
class cODHostRecord
{
public:
    static constexpr size_t kSize = 2960;
    static constexpr int kCameraCount = 8;

    // Field offsets and widths.
    static constexpr size_t kNameOffset = 0, kNameWidth = 32;
    static constexpr size_t kTagOffset = 32;
    static constexpr size_t kTypeOffset = 48, kTypeWidth = 64;
    static constexpr size_t kUptimeOffset = 112;
    static constexpr size_t kSerialOffset = 116;
    static constexpr size_t kStateOffset = 248;
    static constexpr size_t kAddressOffset = 249, kAddressWidth = 512;
    static constexpr size_t kCameraOffset = 784, kCameraStride = 272;
    static constexpr size_t kPictureOffset = 8, kPictureWidth = 264;

    cODHostRecord() { mBytes.fill(0); }

    // A record from exactly kSize bytes; nothing for any other length.
    static std::optional<cODHostRecord> fromBytes(QByteArrayView bytes);
    QByteArray toBytes() const;
    const std::array<uint8_t, kSize>& bytes() const { return mBytes; }

    // Recorder name (the launcher and the viewer read it as UTF-8).
    QByteArray rawName() const { return text(kNameOffset, kNameWidth); }
    QString name() const { return QString::fromUtf8(rawName()); }
    void setName(const QString& name) { setText(kNameOffset, kNameWidth, name.toUtf8()); }

    // A 64-bit value that the system carries without reading it.
    uint64_t tag() const { return u64(kTagOffset); }
    void setTag(uint64_t v) { putU64(kTagOffset, v); }

    // Device type string, such as "type:Karn,ver:32".
    QByteArray type() const { return text(kTypeOffset, kTypeWidth); }
    void setType(const QByteArray& type) { setText(kTypeOffset, kTypeWidth, type); }

    uint32_t uptime() const { return u32(kUptimeOffset); }
    void setUptime(uint32_t seconds) { putU32(kUptimeOffset, seconds); }
    uint32_t serial() const { return u32(kSerialOffset); }
    void setSerial(uint32_t serial) { putU32(kSerialOffset, serial); }

    // State byte; non-zero while the recorder answers the service.
    uint8_t state() const { return mBytes[kStateOffset]; }
    bool online() const { return state() != 0; }
    void setState(uint8_t state) { mBytes[kStateOffset] = state; }

    // Recorder address as login records use it: a host, optionally ":" and a port.
    QByteArray rawAddress() const { return text(kAddressOffset, kAddressWidth); }
    QString address() const { return QString::fromUtf8(rawAddress()); }
    void setAddress(const QString& address) { setText(kAddressOffset, kAddressWidth, address.toUtf8()); }

    // Camera block k (0..7): two words at its start, then the path of the latest picture.
    uint32_t cameraWord(int camera, int word) const { return u32(cameraBase(camera) + 4 * size_t(word & 1)); }
    void setCameraWord(int camera, int word, uint32_t v)
    {
        putU32(cameraBase(camera) + 4 * size_t(word & 1), v);
    }
    QByteArray picturePath(int camera) const
    {
        return text(cameraBase(camera) + kPictureOffset, kPictureWidth);
    }
    void setPicturePath(int camera, const QByteArray& path)
    {
        setText(cameraBase(camera) + kPictureOffset, kPictureWidth, path);
    }

    // True when the fields whose change makes a new host list differ: name, type, state, address
    // and the two words of cameras 0 to 3.
    bool sameListing(const cODHostRecord& other) const;

    bool operator==(const cODHostRecord& other) const { return mBytes == other.mBytes; }

private:
    static size_t cameraBase(int camera);
    QByteArray text(size_t offset, size_t width) const;
    void setText(size_t offset, size_t width, const QByteArray& text);
    uint32_t u32(size_t offset) const;
    uint64_t u64(size_t offset) const;
    void putU32(size_t offset, uint32_t v);
    void putU64(size_t offset, uint64_t v);

    std::array<uint8_t, kSize> mBytes;
};

static_assert(cODHostRecord::kAddressOffset + cODHostRecord::kAddressWidth <= cODHostRecord::kCameraOffset);
static_assert(cODHostRecord::kCameraOffset + cODHostRecord::kCameraCount * cODHostRecord::kCameraStride ==
              cODHostRecord::kSize);

// The discovery service's answer: u32 byte count B, then B / 2960 records. Accepted only when
// the whole answer is B + 4 bytes, B > 0, B a multiple of the record size and at most
// kMaxHostRecords records long.
namespace odreply {
constexpr int kMaxHostRecords = 1024;
constexpr qsizetype kMaxReplySize = 4 + qsizetype(cODHostRecord::kSize) * kMaxHostRecords;

std::optional<QList<cODHostRecord>> parse(QByteArrayView reply);
QByteArray build(const QList<cODHostRecord>& hosts); // at most kMaxHostRecords are written
} // namespace odreply

// The add-host request: one 520-byte datagram, u32 tag 0xC0FE00EF, u32 request 1, then the host
// text in a 512-byte field (at most 511 bytes, zero-filled).
namespace odrequest {
constexpr uint32_t kTag = 0xC0FE00EFu;
constexpr uint32_t kAddHost = 1;
constexpr qsizetype kSize = 520;
constexpr qsizetype kHostWidth = 512;

QByteArray buildAddHost(const QString& host);
// The host text of a well-formed add-host datagram; nothing for anything else.
std::optional<QByteArray> parseAddHost(QByteArrayView datagram);
} // namespace odrequest
