/*
 * Streams a GPX track as it is decoded: the first GPS bytes trigger the head, each position
 * becomes one point line at once, and the destructor closes the open elements. The device name
 * must arrive before those first bytes, because the head carries it and goes out only once.
 */
#include "apps/export/vrcgps/gpsgpx.h"

#include "apps/export/vrcgps/hdrtxts.h"
#include "apps/export/vrcgps/trackformat.h"

namespace {

// Text inside CDATA cannot hold its end mark: "]]>" is split over two sections.
QByteArray cdata(const QByteArray& text)
{
    return "<![CDATA[" + QByteArray(text).replace("]]>", "]]]]><![CDATA[>") + "]]>";
}

} // namespace

void cGpsGpx::slot_Data(const QByteArray& bytes)
{
    if (mHeaderPending) {
        mHeaderPending = false;
        emit signal_Data("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                         "<gpx version=\"1.1\" creator=\"ov_vrcgps\"\r\n"
                         "xmlns=\"http://www.topografix.com/GPX/1/1\"\r\n"
                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
                         "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1\r\n"
                         "http://www.topografix.com/GPX/1/1/gpx.xsd\">\r\n"
                         "\t<trk><name>" +
                         cdata(mTrackName) + "</name><trkseg>\r\n");
    }
    // Decoding comes after the head, since a position found in these bytes is written as a point
    // line through _slot_Nmea.
    cGpsWriter::slot_Data(bytes);
}

void cGpsGpx::slot_Data(int number, const QString& text)
{
    if (number == cHdrTxts::kDeviceName)
        mTrackName = text.toUtf8();
}

void cGpsGpx::_slot_Nmea(const nmea_data& d)
{
    // Width 5 never pads a finite number here, as six decimals already take at least eight
    // characters.
    const QString line =
        QStringLiteral("\t\t<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>%4</time></trkpt>\r\n")
            .arg(trackformat::fixed6(d.latitude, 5), trackformat::fixed6(d.longitude, 5),
                 trackformat::fixed6(d.altitude, 5),
                 trackformat::moment(d).toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss'Z'")));
    emit signal_Data(line.toLatin1());
}

cGpsGpx::~cGpsGpx()
{
    // The QObject base still exists at this point, so the connections of signal_Data still deliver
    // the closing lines.
    if (!mHeaderPending)
        emit signal_Data("\t</trkseg></trk>\r\n</gpx>\r\n");
}
