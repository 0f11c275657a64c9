/*
 * Makes GPRMC and GPGGA sentences for a test track. gpsTrackFix() computes the position from the
 * second alone, so any fix can be made without those before it. The two sentence functions format
 * a fix, sharing the angle and time helpers, and nmeaChecksummed() frames the result.
 */
#include "tools/vrc3gen/nmea.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>

namespace {

// ddmm.mmmm or dddmm.mmmm, the hemisphere letter apart.
QByteArray angle(double degrees, int degreeDigits)
{
    const double a = std::fabs(degrees);
    int whole = int(a);
    // Rounded to 1/10000 minute first, so that 59.99995 minutes carry into the degrees.
    long long tenThousandths = std::llround((a - whole) * 60.0 * 10000.0);
    // 600000 is 60 whole minutes, which would otherwise be printed as "60.0000".
    if (tenThousandths >= 600000) {
        tenThousandths -= 600000;
        ++whole;
    }
    // The zeros matter because the fields have fixed widths: 37.6166 with three degree digits
    // becomes "03736.9960".
    return QByteArray::number(whole).rightJustified(degreeDigits, '0') +
           QByteArray::number(tenThousandths / 10000).rightJustified(2, '0') + '.' +
           QByteArray::number(tenThousandths % 10000).rightJustified(4, '0');
}

QByteArray timeOfDay(int64_t utc)
{
    return QDateTime::fromSecsSinceEpoch(utc, QTimeZone::utc()).toString("hhmmss").toLatin1() + ".00";
}

} // namespace

TGpsFix gpsTrackFix(int64_t startUtc, int second)
{
    // North-east at 20 knots from a fixed point: about 10.3 m per second.
    TGpsFix f;
    f.utcSeconds = startUtc + second;
    // Both steps are about 7.2 m; a degree of longitude is shorter at this latitude, hence its
    // larger number.
    f.latitude = 55.75 + 0.0000650 * second;
    f.longitude = 37.6166 + 0.0001160 * second;
    f.speedKnots = 20.0;
    f.course = 45.0;
    // Climbs from 150.0 to 154.5 and drops back every ten seconds.
    f.altitude = 150.0 + 0.5 * (second % 10);
    return f;
}

QByteArray nmeaChecksummed(const QByteArray& body)
{
    // XOR of the characters between '$' and '*', both excluded, written as two upper-case hex
    // digits.
    uint8_t sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

QByteArray nmeaRmc(const TGpsFix& f)
{
    const QByteArray date =
        QDateTime::fromSecsSinceEpoch(f.utcSeconds, QTimeZone::utc()).toString("ddMMyy").toLatin1();
    return nmeaChecksummed("GPRMC," + timeOfDay(f.utcSeconds) + ",A," + angle(f.latitude, 2) + ',' +
                           (f.latitude < 0 ? "S" : "N") + ',' + angle(f.longitude, 3) + ',' +
                           (f.longitude < 0 ? "W" : "E") + ',' + QByteArray::number(f.speedKnots, 'f', 1) +
                           ',' + QByteArray::number(f.course, 'f', 1) + ',' + date + ",,,A");
}

QByteArray nmeaGga(const TGpsFix& f)
{
    return nmeaChecksummed("GPGGA," + timeOfDay(f.utcSeconds) + ',' + angle(f.latitude, 2) + ',' +
                           (f.latitude < 0 ? "S" : "N") + ',' + angle(f.longitude, 3) + ',' +
                           (f.longitude < 0 ? "W" : "E") + ",1,08,0.9," +
                           QByteArray::number(f.altitude, 'f', 1) + ",M,14.0,M,,");
}
