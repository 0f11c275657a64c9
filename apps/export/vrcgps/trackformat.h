#pragma once

#include "platform/nmea/nmea.h"

#include <QDateTime>
#include <QString>

// The number and time forms the track writers share.
namespace trackformat {

// Fixed point with six decimals, right-aligned with blanks to the width.
QString fixed6(double v, int width);
// The fix's moment, rounded to whole seconds, in UTC.
QDateTime moment(const nmea_data& d);
// The moment as days since 1899-12-30 (the day number of the track file of the PLT form).
double dayNumber(const nmea_data& d);

} // namespace trackformat
