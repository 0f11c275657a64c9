/*
 * Formats numbers and fix times for the track writers, taking date plus time as seconds since 1970
 * in UTC.
 */
#include "apps/export/vrcgps/trackformat.h"

#include <QTimeZone>

#include <cmath>

namespace trackformat {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kDaysFrom1899To1970 = 25569;

} // namespace

QString fixed6(double v, int width)
{
    return QStringLiteral("%1").arg(v, width, 'f', 6);
}

QDateTime moment(const nmea_data& d)
{
    // Halves round up: 10.5 becomes 11.
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(d.date + d.time + 0.5)), QTimeZone::utc());
}

double dayNumber(const nmea_data& d)
{
    // For example, 86400 seconds give 1 + 25569 = 25570.
    return (d.date + d.time) / kSecondsPerDay + kDaysFrom1899To1970;
}

} // namespace trackformat
