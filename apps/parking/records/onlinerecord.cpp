/*
 * Decodes and encodes a reported pass in place, inside its 192-byte image. A received block enters
 * through fromBytes(), which demands the exact length, and is then read through getters that
 * convert at each call. The time field doubles as the validity mark: -1 means that the record
 * holds no pass.
 */
#include "apps/parking/records/onlinerecord.h"

#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/records/platerules.h"
#include "apps/parking/records/recordbytes.h"
#include "apps/parking/records/recordtime.h"

#include <algorithm>

using namespace parkingbytes;
using L = OnLineRecord::Layout;

OnLineRecord::OnLineRecord()
{
    mBytes.fill(0);
    writeI32(mBytes.data() + L::time, -1);
}

std::optional<OnLineRecord> OnLineRecord::fromBytes(QByteArrayView bytes)
{
    // The length is the only test made here. A block of 192 bytes is accepted whatever it holds,
    // so isValid() still has to be asked afterwards.
    if (bytes.size() != kSize)
        return std::nullopt;
    OnLineRecord r;
    std::copy_n(bytes.data(), kSize, r.mBytes.data());
    return r;
}

QByteArray OnLineRecord::toBytes() const
{
    return QByteArray(mBytes.data(), kSize);
}

int32_t OnLineRecord::rawTime() const
{
    return readI32(mBytes.data() + L::time);
}
QDateTime OnLineRecord::time() const
{
    return recordtime::fromSigned(rawTime());
}
void OnLineRecord::setTime(const QDateTime& time)
{
    writeI32(mBytes.data() + L::time, recordtime::toStored(time));
}
int32_t OnLineRecord::kind() const
{
    return readI32(mBytes.data() + L::kind);
}
void OnLineRecord::setKind(int32_t kind)
{
    writeI32(mBytes.data() + L::kind, kind);
}
QString OnLineRecord::number() const
{
    return readText(mBytes.data() + L::number, L::numberWidth).trimmed();
}
void OnLineRecord::setNumber(const QString& number)
{
    // The field keeps at most 9 bytes of local 8-bit text, since the tenth is the terminating
    // zero. Trimming first keeps outer blanks from using up that room.
    writeText(mBytes.data() + L::number, L::numberWidth, number.trimmed());
}
QString OnLineRecord::photoPath() const
{
    return readText(mBytes.data() + L::photoPath, L::photoPathWidth);
}
void OnLineRecord::setPhotoPath(const QString& path)
{
    writeText(mBytes.data() + L::photoPath, L::photoPathWidth, path);
}
bool OnLineRecord::inList() const
{
    // Any nonzero byte counts as true, while the setter writes just 0 or 1.
    return mBytes[L::inList] != 0;
}
void OnLineRecord::setInList(bool on)
{
    mBytes[L::inList] = on ? 1 : 0;
}
bool OnLineRecord::granted() const
{
    return mBytes[L::granted] != 0;
}
void OnLineRecord::setGranted(bool on)
{
    mBytes[L::granted] = on ? 1 : 0;
}
QString OnLineRecord::comment() const
{
    return readText(mBytes.data() + L::comment, L::commentWidth);
}
void OnLineRecord::setComment(const QString& comment)
{
    writeText(mBytes.data() + L::comment, L::commentWidth, comment);
}
QString OnLineRecord::key() const
{
    return readText(mBytes.data() + L::key, L::keyWidth);
}
void OnLineRecord::setKey(const QString& key)
{
    writeText(mBytes.data() + L::key, L::keyWidth, key);
}
bool OnLineRecord::isValid() const
{
    // Setting an invalid time stores -1 and so makes the record invalid again; the other fields
    // play no part.
    return rawTime() != -1;
}
void OnLineRecord::transliterateNumber()
{
    setNumber(platerules::transliterate(number()));
}
QString OnLineRecord::photoFileName() const
{
    // Built from the time and number fields, not from the stored photoPath, so changing the
    // number, as transliterateNumber() may, changes this name as well.
    return parkingfiles::photoFileName(time(), number());
}
