/*
 * Turns host records, service replies and add-host requests into bytes and back. A record keeps
 * its fixed-size byte image as its only state, and the text and number accessors work directly on
 * that image, so writing it out is a plain copy. A reply is a byte count followed by such records,
 * and a request is a tagged datagram of fixed size; both readers check the length before they read
 * a field.
 */
#include "platform/divudezu/odhost.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

std::optional<cODHostRecord> cODHostRecord::fromBytes(QByteArrayView bytes)
{
    if (size_t(bytes.size()) != kSize)
        return std::nullopt;
    cODHostRecord r;
    std::memcpy(r.mBytes.data(), bytes.data(), kSize);
    return r;
}

QByteArray cODHostRecord::toBytes() const
{
    return QByteArray(reinterpret_cast<const char*>(mBytes.data()), qsizetype(kSize));
}

// An index out of range is moved to the nearest camera, so the offset stays inside the record: 9
// is taken as 7, which gives 784 + 272 * 7 = 2688.
size_t cODHostRecord::cameraBase(int camera)
{
    return kCameraOffset + kCameraStride * size_t(std::clamp(camera, 0, kCameraCount - 1));
}

QByteArray cODHostRecord::text(size_t offset, size_t width) const
{
    const auto* begin = mBytes.data() + offset;
    const auto* end = std::find(begin, begin + width, uint8_t(0));
    return QByteArray(reinterpret_cast<const char*>(begin), qsizetype(end - begin));
}

void cODHostRecord::setText(size_t offset, size_t width, const QByteArray& text)
{
    // One byte is kept for the ending zero, so a 32-byte name field holds at most 31 bytes of
    // text; longer text is cut.
    const size_t n = std::min(size_t(text.size()), width - 1);
    std::memset(mBytes.data() + offset, 0, width);
    std::memcpy(mBytes.data() + offset, text.constData(), n);
}

uint32_t cODHostRecord::u32(size_t offset) const
{
    return qFromLittleEndian<quint32>(mBytes.data() + offset);
}

uint64_t cODHostRecord::u64(size_t offset) const
{
    return qFromLittleEndian<quint64>(mBytes.data() + offset);
}

void cODHostRecord::putU32(size_t offset, uint32_t v)
{
    qToLittleEndian<quint32>(v, mBytes.data() + offset);
}

void cODHostRecord::putU64(size_t offset, uint64_t v)
{
    qToLittleEndian<quint64>(v, mBytes.data() + offset);
}

// Texts are compared only up to their first zero byte, unlike operator==, which compares the whole
// image. A change of uptime, serial, tag or picture path alone still counts as the same listing.
bool cODHostRecord::sameListing(const cODHostRecord& other) const
{
    if (rawName() != other.rawName() || type() != other.type() || state() != other.state() ||
        rawAddress() != other.rawAddress())
        return false;
    for (int camera = 0; camera < 4; ++camera) {
        for (int word = 0; word < 2; ++word) {
            if (cameraWord(camera, word) != other.cameraWord(camera, word))
                return false;
        }
    }
    return true;
}

namespace odreply {

std::optional<QList<cODHostRecord>> parse(QByteArrayView reply)
{
    if (reply.size() <= 4 || reply.size() > kMaxReplySize)
        return std::nullopt;
    const quint32 count = qFromLittleEndian<quint32>(reply.data());
    // For two records the count is 5920 and the whole reply 5924 bytes.
    if (qsizetype(count) != reply.size() - 4 || count % cODHostRecord::kSize != 0)
        return std::nullopt;
    QList<cODHostRecord> hosts;
    const qsizetype n = qsizetype(count / cODHostRecord::kSize);
    hosts.reserve(n);
    // Each slice is exactly one record long, so fromBytes always gives a value to dereference.
    for (qsizetype i = 0; i < n; ++i)
        hosts.append(*cODHostRecord::fromBytes(
            reply.sliced(4 + i * qsizetype(cODHostRecord::kSize), qsizetype(cODHostRecord::kSize))));
    return hosts;
}

QByteArray build(const QList<cODHostRecord>& hosts)
{
    const qsizetype n = std::min<qsizetype>(hosts.size(), kMaxHostRecords);
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(quint32(n * qsizetype(cODHostRecord::kSize)), out.data());
    out.reserve(4 + n * qsizetype(cODHostRecord::kSize));
    for (qsizetype i = 0; i < n; ++i)
        out.append(hosts.at(i).toBytes());
    return out;
}

} // namespace odreply

namespace odrequest {

QByteArray buildAddHost(const QString& host)
{
    QByteArray out(kSize, '\0');
    qToLittleEndian<quint32>(kTag, out.data());
    qToLittleEndian<quint32>(kAddHost, out.data() + 4);
    // The cut at 511 bytes leaves at least one zero of the prefilled buffer after the text.
    const QByteArray text = host.toUtf8().left(kHostWidth - 1);
    std::memcpy(out.data() + 8, text.constData(), size_t(text.size()));
    return out;
}

std::optional<QByteArray> parseAddHost(QByteArrayView datagram)
{
    if (datagram.size() != kSize)
        return std::nullopt;
    if (qFromLittleEndian<quint32>(datagram.data()) != kTag ||
        qFromLittleEndian<quint32>(datagram.data() + 4) != kAddHost)
        return std::nullopt;
    const QByteArrayView field = datagram.sliced(8, kHostWidth);
    // A field without a zero byte is refused. An empty text is returned as empty, and the
    // characters are not checked here.
    const qsizetype end = field.indexOf('\0');
    if (end < 0)
        return std::nullopt;
    return field.first(end).toByteArray();
}

} // namespace odrequest
