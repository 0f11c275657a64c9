#pragma once

#include <QDateTime>

#include <cstdint>

// Times of the records: signed 32-bit seconds since 1970 UTC, -1 for none.
namespace recordtime {

inline QDateTime fromSigned(int32_t seconds)
{
    if (seconds == -1)
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(seconds);
}

inline QDateTime fromUnsigned(uint32_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds));
}

inline int32_t toStored(const QDateTime& time)
{
    return time.isValid() ? int32_t(time.toSecsSinceEpoch()) : -1;
}

} // namespace recordtime
