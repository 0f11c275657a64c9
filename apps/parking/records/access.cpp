/*
 * Reads and writes the fields of a permit directly in its byte image, so loading and saving are
 * plain copies of 116 bytes with no parsing step. Getters decode at the offsets of Layout through
 * the parkingbytes helpers and setters encode at the same offsets, which keeps the image current
 * at any moment.
 */
#include "apps/parking/records/access.h"

#include "apps/parking/records/recordbytes.h"
#include "apps/parking/records/recordtime.h"

#include <algorithm>

using namespace parkingbytes;
using L = Access::Layout;

Access::Access()
{
    // Zeroes give empty texts and a start at 1970-01-01 00:00:00 UTC. The end 0x7FFFFFFF is
    // 2038-01-19 03:14:07 UTC, the largest signed 32-bit time.
    mBytes.fill(0);
    writeI16(mBytes.data() + L::recordNumber, -1);
    writeI32(mBytes.data() + L::till, 0x7FFFFFFF);
}

Access Access::fromBytes(QByteArrayView bytes)
{
    Access a;
    // Short input keeps the constructor's values in the rest: 16 bytes fill everything before
    // till, which stays 0x7FFFFFFF. Longer input is cut at kSize.
    std::copy_n(bytes.data(), std::min<qsizetype>(bytes.size(), kSize), a.mBytes.data());
    return a;
}

QByteArray Access::toBytes() const
{
    return QByteArray(mBytes.data(), kSize);
}

int16_t Access::recordNumber() const
{
    return readI16(mBytes.data() + L::recordNumber);
}
void Access::setRecordNumber(int16_t number)
{
    writeI16(mBytes.data() + L::recordNumber, number);
}
QString Access::number() const
{
    return readText(mBytes.data() + L::number, L::numberWidth).trimmed();
}
void Access::setNumber(const QString& number)
{
    writeText(mBytes.data() + L::number, L::numberWidth, number.trimmed());
}
QDateTime Access::from() const
{
    return recordtime::fromUnsigned(readU32(mBytes.data() + L::from));
}
void Access::setFrom(const QDateTime& time)
{
    writeI32(mBytes.data() + L::from, recordtime::toStored(time));
}
QDateTime Access::till() const
{
    return recordtime::fromUnsigned(readU32(mBytes.data() + L::till));
}
void Access::setTill(const QDateTime& time)
{
    writeI32(mBytes.data() + L::till, recordtime::toStored(time));
}
QString Access::key() const
{
    return readText(mBytes.data() + L::key, L::keyWidth);
}
void Access::setKey(const QString& key)
{
    writeText(mBytes.data() + L::key, L::keyWidth, key);
}
QString Access::comment() const
{
    return readText(mBytes.data() + L::comment, L::commentWidth);
}
void Access::setComment(const QString& comment)
{
    writeText(mBytes.data() + L::comment, L::commentWidth, comment);
}
