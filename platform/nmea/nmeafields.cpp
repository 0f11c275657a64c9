/*
 * Converts single NMEA fields; times and coordinates go through number(), so an unreadable part
 * counts as 0.
 */
#include "platform/nmea/nmeafields.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <charconv>
#include <cmath>

namespace nmeafields {

double number(const QByteArray& text)
{
    const char* first = text.constData();
    const char* last = first + text.size();
    // from_chars rejects a leading plus sign, so it is stepped over first.
    if (first != last && *first == '+')
        ++first;
    double v = 0;
    const auto result = std::from_chars(first, last, v);
    return result.ec == std::errc() ? v : 0;
}

double timeOfDay(const QByteArray& text)
{
    // "123519.5" gives 12 * 3600 + 35 * 60 + 19.5 = 45319.5.
    return number(text.left(2)) * 3600 + number(text.mid(2, 2)) * 60 + number(text.mid(4));
}

double coordinate(const QByteArray& text)
{
    const double v = number(text);
    // 4807.038 splits into 48 degrees and 7.038 minutes, which makes 48.1173.
    const double degrees = std::floor(v / 100);
    return degrees + (v - degrees * 100) / 60;
}

uint32_t dateUtc(const QByteArray& text)
{
    // The century goes in between month and year: "230324" is parsed as "23032024".
    const QDate day = QDate::fromString(QString::fromLatin1(text.left(4) + "20" + text.right(2)),
                                        QStringLiteral("ddMMyyyy"));
    if (text.size() != 6 || !day.isValid())
        return 4294967295u;
    return uint32_t(QDateTime(day, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
}

QByteArray checksum(const QByteArray& text)
{
    uint8_t sum = 0;
    for (char c : text)
        sum ^= uint8_t(c);
    return QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
}

} // namespace nmeafields
