/*
 * Writes the gathered track as PLT text in the destructor: six head lines, the last with the point
 * count, then a line per point, emitted as one block in the local 8-bit encoding.
 */
#include "apps/export/vrcgps/gpsplt.h"

#include "apps/export/vrcgps/trackformat.h"

#include <QLocale>

namespace {

constexpr double kFeetPerMetre = 3.2808399;

} // namespace

cGpsPlt::~cGpsPlt()
{
    // One arg() call fills both markers, so a "%2" inside the track name stays plain text.
    QString text = QStringLiteral("OziExplorer Track Point File Version 2.0\r\n"
                                  "WGS 84\r\n"
                                  "Altitude is in Feet\r\n"
                                  "Reserved 3\r\n"
                                  "0,2,255,%1,0\r\n"
                                  "%2\r\n")
                       .arg(mTrackName, QString::number(mPoints.size()));
    const QLocale locale = QLocale::system();
    for (const nmea_data& d : mPoints) {
        // Gives three fields, day number, date and time; the month name follows the system locale.
        const QString when = QStringLiteral("%1,%2").arg(
            trackformat::fixed6(trackformat::dayNumber(d), 7),
            locale.toString(trackformat::moment(d), QStringLiteral("dd-MMM-yy,hh:mm:ss")));
        text += QStringLiteral("%1,%2,0,%3,%4\r\n")
                    .arg(trackformat::fixed6(d.latitude, 6), trackformat::fixed6(d.longitude, 6),
                         trackformat::fixed6(d.altitude * kFeetPerMetre, 6), when);
    }
    emit signal_Data(text.toLocal8Bit());
}
