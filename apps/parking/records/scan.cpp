/*
 * Keeps a table row as its 116-byte image and converts a reported pass into such a row. The
 * conversion copies field by field because the two layouts place the same fields at different
 * offsets. As in the reported record, a time of -1 stands for none.
 */
#include "apps/parking/records/scan.h"

#include "apps/parking/records/onlinerecord.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/records/platerules.h"
#include "apps/parking/records/recordbytes.h"
#include "apps/parking/records/recordtime.h"

#include <algorithm>

using namespace parkingbytes;
using L = Scan::Layout;

Scan::Scan()
{
    mBytes.fill(0);
    writeI32(mBytes.data() + L::time, -1);
}

Scan::Scan(const OnLineRecord& record) : Scan()
{
    // The raw value is copied, so -1 and every other stored time arrive unchanged. The photo path
    // has no field here and is dropped.
    writeI32(mBytes.data() + L::time, record.rawTime());
    setNumber(record.number());
    // The row has one byte for what is 32 bits in the report, so only the low byte survives: 258
    // becomes 2.
    mBytes[L::kind] = char(record.kind() & 0xFF);
    setInList(record.inList());
    setGranted(record.granted());
    setComment(record.comment());
    setKey(record.key());
}

Scan Scan::fromBytes(QByteArrayView bytes)
{
    Scan s;
    // Short input leaves the constructor's values in the remaining bytes; with fewer than four
    // bytes the time is a mix of both.
    std::copy_n(bytes.data(), std::min<qsizetype>(bytes.size(), kSize), s.mBytes.data());
    return s;
}

QByteArray Scan::toBytes() const
{
    return QByteArray(mBytes.data(), kSize);
}

int32_t Scan::rawTime() const
{
    return readI32(mBytes.data() + L::time);
}
QDateTime Scan::time() const
{
    return recordtime::fromSigned(rawTime());
}
void Scan::setTime(const QDateTime& time)
{
    writeI32(mBytes.data() + L::time, recordtime::toStored(time));
}
QString Scan::number() const
{
    return readText(mBytes.data() + L::number, L::numberWidth).trimmed();
}
void Scan::setNumber(const QString& number)
{
    writeText(mBytes.data() + L::number, L::numberWidth, number.trimmed());
}
QString Scan::comment() const
{
    return readText(mBytes.data() + L::comment, L::commentWidth);
}
void Scan::setComment(const QString& comment)
{
    writeText(mBytes.data() + L::comment, L::commentWidth, comment);
}
QString Scan::key() const
{
    return readText(mBytes.data() + L::key, L::keyWidth);
}
void Scan::setKey(const QString& key)
{
    writeText(mBytes.data() + L::key, L::keyWidth, key);
}
void Scan::setKind(bool kind1)
{
    // Writes 1 or 2 only, but a converted or loaded row may hold any byte. isKind1() is false for
    // all except 1, so use kind() to tell the others apart.
    mBytes[L::kind] = kind1 ? 1 : 2;
}
bool Scan::isKind1() const
{
    return uint8_t(mBytes[L::kind]) == 1;
}
uint8_t Scan::kind() const
{
    return uint8_t(mBytes[L::kind]);
}
bool Scan::inList() const
{
    return mBytes[L::inList] != 0;
}
void Scan::setInList(bool on)
{
    mBytes[L::inList] = on ? 1 : 0;
}
bool Scan::granted() const
{
    return mBytes[L::granted] != 0;
}
void Scan::setGranted(bool on)
{
    mBytes[L::granted] = on ? 1 : 0;
}
void Scan::transliterateNumber()
{
    setNumber(platerules::transliterate(number()));
}
QString Scan::photoFileName() const
{
    return parkingfiles::photoFileName(time(), number());
}
