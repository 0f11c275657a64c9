/*
 * Builds the whole KML text in the destructor from the name and points that cGpsTrackCollector
 * gathered, and emits it as one UTF-8 block. Without points the document still goes out, with an
 * empty coordinate list.
 */
#include "apps/export/vrcgps/gpskml.h"

#include "apps/export/vrcgps/trackformat.h"

cGpsKml::~cGpsKml()
{
    QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\r\n"
                       "<Folder><name>Tracks</name>\r\n"
                       "<Style id=\"\"><LineStyle><color>ffff0000</color><width>2</width></LineStyle>"
                       "<PolyStyle><fill>0</fill></PolyStyle></Style>\r\n"
                       "<Placemark>\r\n"
                       "<name>%1</name><styleUrl>#</styleUrl>\r\n"
                       "<LineString><coordinates>")
            .arg(mTrackName.toHtmlEscaped());
    // Longitude comes before latitude, as KML orders a coordinate; the blank at the end separates
    // it from the next one.
    for (const nmea_data& d : mPoints)
        text += QStringLiteral("%1,%2,%3 ")
                    .arg(trackformat::fixed6(d.longitude, 6), trackformat::fixed6(d.latitude, 6),
                         QString::number(d.altitude, 'f', 1));
    text += QStringLiteral("</coordinates>\r\n</LineString></Placemark></Folder></Document></kml>\r\n");
    emit signal_Data(text.toUtf8());
}
