#pragma once

#include <QByteArray>

#include <cstdint>

// NMEA 0183 sentences of a GPS receiver moving along a fixed track: one GPRMC and one GPGGA per
// second, minutes with four decimals, valid checksums.
struct TGpsFix
{
    int64_t utcSeconds = 0;
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    double speedKnots = 0;
    double course = 0;   // degrees
    double altitude = 0; // metres
};

// The fix of the track `second` seconds after its start.
TGpsFix gpsTrackFix(int64_t startUtc, int second);

QByteArray nmeaChecksummed(const QByteArray& body); // "$" body "*HH" CR LF
QByteArray nmeaRmc(const TGpsFix& fix);
QByteArray nmeaGga(const TGpsFix& fix);
