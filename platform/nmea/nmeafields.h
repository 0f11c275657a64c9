#pragma once

#include <QByteArray>

#include <cstdint>

// The field forms of NMEA sentences, read in the C locale.
namespace nmeafields {

// A decimal number; 0 for an empty or non-numeric text, the leading number of a longer one.
double number(const QByteArray& text);
// hhmmss.ss as seconds of the day, fractions kept.
double timeOfDay(const QByteArray& text);
// ddmm.mmmm or dddmm.mmmm as degrees: the hundreds are whole degrees, the rest minutes.
double coordinate(const QByteArray& text);
// ddmmyy (years 2000 to 2099) as the UTC seconds of that day's midnight; 4294967295 when it is no date.
uint32_t dateUtc(const QByteArray& text);
// Exclusive or of the bytes, as two upper-case hexadecimal digits.
QByteArray checksum(const QByteArray& text);

} // namespace nmeafields
