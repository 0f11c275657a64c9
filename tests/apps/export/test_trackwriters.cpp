// The exporter's chain on vrc3gen archives, its outputs read back by independent tools.
#include "apps/export/vrcgps/gpsexport.h"
#include "apps/export/vrcgps/gpsgpx.h"
#include "apps/export/vrcgps/gpskml.h"
#include "apps/export/vrcgps/gpsplt.h"
#include "tests/apps/export/gpsfixture.h"
#include "tests/support/shareddata.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QTimeZone>

using namespace gpsfixture;

namespace {

// The text and video channels are there so the tests show that only GPS data reaches the outputs.
const QStringList kGpsArchive = {"--gps",  "--name",  "Car, 12", "--duration",     "9000",
                                 "--text", "128:t%1", "--video", "0:mpeg4:64x48:5"};
// One fix a second over the 9000 ms of the archive.
constexpr int kFixes = 9;

// Six decimals on both sides let positions be compared and used as map keys as text, without a
// tolerance.
QString place(const TPoint& p)
{
    return QStringLiteral("%1 %2").arg(p.latitude, 0, 'f', 6).arg(p.longitude, 0, 'f', 6);
}

// gpsbabel's time to the whole second (its fraction is dropped).
QDateTime whole(const QString& when)
{
    // The first 19 characters are exactly the date and time without the fraction.
    QDateTime t = QDateTime::fromString(when.left(19), QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    // Keeps the clock reading and only declares it to be UTC; a conversion would shift it by the
    // local offset.
    t.setTimeZone(QTimeZone::utc());
    return t;
}

// What gpsbabel itself reads from the raw NMEA text of the archive: one point per second.
QList<TPoint> referenceTrack()
{
    // The raw filter passes the sentences through unchanged, so this reference does not depend on
    // the track writers under test.
    const QString raw = exportTo(archive(kGpsArchive), gpsfilters::raw(), "reference.txt");
    return babel("nmea", raw);
}

TEST(TrackWriters, RawOutputIsTheGpsChannelsBytes)
{
    const QString gpsArchive = archive(kGpsArchive);
    const QString out = exportTo(gpsArchive, gpsfilters::raw(), "raw.txt");
    const QByteArray expected = gpsPayloads(gpsArchive);
    // Without this, two empty results would compare equal and the test would prove nothing.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(QCryptographicHash::hash(fileBytes(out), QCryptographicHash::Md5).toHex(),
              QCryptographicHash::hash(expected, QCryptographicHash::Md5).toHex());
}

// Each fix yields a point after its RMC and one after its GGA sentence, at the same place and time.
TEST(TrackWriters, GpsbabelReadsTheSamePointsFromEveryForm)
{
    if (!ovtest::haveTool("gpsbabel"))
        GTEST_SKIP() << "gpsbabel missing";
    const QList<TPoint> reference = referenceTrack();
    ASSERT_EQ(reference.size(), kFixes);
    const struct
    {
        QString filter;
        const char* file;
        const char* format;
        bool timed;
        bool maySlip;
    } forms[] = {
        {gpsfilters::gpx(), "track.gpx", "gpx", true, false},
        {gpsfilters::plt(), "track.plt", "ozi", true, true},
        {gpsfilters::kml(), "track.kml", "kml", false, false},
    };
    // Keyed by position, so it relies on the fixes all being at different places; two at the same
    // place would leave fewer than nine entries.
    QMap<QString, QDateTime> expected;
    for (const TPoint& p : reference)
        expected.insert(place(p), whole(p.when));
    for (const auto& f : forms) {
        const QList<TPoint> points = babel(f.format, exportTo(archive(kGpsArchive), f.filter, f.file));
        // Even indexes are RMC points and odd ones GGA points, an order the altitude check at the
        // end relies on: point 17 belongs to the ninth second and expects 150 + 0.5 * 8 = 154 m.
        ASSERT_EQ(points.size(), 2 * kFixes) << f.file;
        QStringList places;
        for (const TPoint& p : points) {
            places.append(place(p));
            // A point at an unknown place has no time to compare with; the comparison of places
            // after the loop reports it.
            if (!f.timed || !expected.contains(place(p)))
                continue;
            // The PLT day number has six decimals (86 ms), and gpsbabel cuts the second it
            // reads from it: that form may read one second short.
            const qint64 late = whole(p.when).secsTo(expected[place(p)]);
            EXPECT_TRUE(late == 0 || (f.maySlip && late == 1)) << f.file << " " << p.when.toStdString();
        }
        // Brings the two points of a fix down to one place. Sorting is needed because the map
        // returns its keys in text order, not in track order.
        places.removeDuplicates();
        places.sort();
        EXPECT_EQ(places.join('\n').toStdString(), QStringList(expected.keys()).join('\n').toStdString())
            << f.file;
        // The GGA point carries the altitude of its second (150 m and up, half a metre a second).
        for (int i = 1; i < points.size(); i += 2)
            EXPECT_NEAR(points[i].altitude, 150.0 + 0.5 * (i / 2), 0.01) << f.file << " point " << i;
    }
}

TEST(TrackWriters, GpxIsValidAgainstTheSchema)
{
    const QString schema = ovtest::sharedDataDir() + "/gpx-1.1.xsd";
    OV_REQUIRE_SHARED_DATA(schema, "the GPX 1.1 schema");
    if (!ovtest::haveTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    // The second name holds "]]>", which would end a CDATA section early, and characters that XML
    // reserves.
    for (const QString& name : {QStringLiteral("Car, 12"), QStringLiteral("a]]>b <&>")}) {
        const QString out = exportTo(archive({"--gps", "--name", name, "--duration", "3000"}),
                                     gpsfilters::gpx(), "valid.gpx");
        const auto r = ovtest::run("xmllint", {"--noout", "--schema", schema, out});
        EXPECT_EQ(r.exitCode, 0) << name.toStdString() << r.err.toStdString();
        // Matching by local name gets round the GPX default namespace, which a plain path would
        // not match. Reading the name back shows that it survived, which validity alone does not.
        const auto name2 = ovtest::run(
            "xmllint", {"--xpath", "string(//*[local-name()='trk']/*[local-name()='name'])", out});
        EXPECT_EQ(QString::fromUtf8(name2.out).trimmed(), name);
    }
}

TEST(TrackWriters, KmlNamesAreEscapedAndCommasLeavePltAndKml)
{
    // The comma separates fields in PLT and goes from KML names too, while the GPX test above
    // expects it to stay. Only KML needs the XML escapes; PLT carries the same characters plainly.
    const struct
    {
        QString device;
        QByteArray pltLine;
        QByteArray kmlName;
    } cases[] = {
        {"Car, 12", "0,2,255,Car 12,0\r\n", "<name>Car 12</name>"},
        {"R&D <1>", "0,2,255,R&D <1>,0\r\n", "<name>R&amp;D &lt;1&gt;</name>"},
    };
    for (const auto& c : cases) {
        // Both forms are made from one archive, since the second case or a repeated argument list
        // does not alter an archive already made.
        const QString a = archive({"--gps", "--name", c.device, "--duration", "3000"});
        EXPECT_TRUE(fileBytes(exportTo(a, gpsfilters::plt(), "n.plt")).contains(c.pltLine))
            << c.pltLine.constData();
        const QString kml = exportTo(a, gpsfilters::kml(), "n.kml");
        EXPECT_TRUE(fileBytes(kml).contains(c.kmlName)) << fileBytes(kml).constData();
        if (ovtest::haveTool("xmllint"))
            EXPECT_EQ(ovtest::run("xmllint", {"--noout", kml}).exitCode, 0) << c.kmlName.constData();
    }
}

TEST(TrackWriters, AnArchiveWithoutGpsGivesTheEmptyForms)
{
    const QString a = archive({"--text", "128:x", "--name", "Car, 12", "--duration", "3000"});
    // Empty means a file that exists with no bytes, since a missing one would read as "<missing>".
    EXPECT_EQ(fileBytes(exportTo(a, gpsfilters::gpx(), "empty.gpx")), QByteArray());
    EXPECT_EQ(fileBytes(exportTo(a, gpsfilters::raw(), "empty.txt")), QByteArray());
    // PLT still gets its header, the name without its comma and a point count of 0, and the KML
    // below is a complete document with no coordinates.
    EXPECT_EQ(fileBytes(exportTo(a, gpsfilters::plt(), "empty.plt")),
              "OziExplorer Track Point File Version 2.0\r\nWGS 84\r\nAltitude is in Feet\r\nReserved 3\r\n"
              "0,2,255,Car 12,0\r\n0\r\n");
    EXPECT_EQ(fileBytes(exportTo(a, gpsfilters::kml(), "empty.kml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\r\n"
              "<Folder><name>Tracks</name>\r\n"
              "<Style id=\"\"><LineStyle><color>ffff0000</color><width>2</width></LineStyle>"
              "<PolyStyle><fill>0</fill></PolyStyle></Style>\r\n"
              "<Placemark>\r\n<name>Car "
              "12</name><styleUrl>#</styleUrl>\r\n<LineString><coordinates></coordinates>\r\n"
              "</LineString></Placemark></Folder></Document></kml>\r\n");
}

// The writers' own lines, fed directly.
TEST(TrackWriters, PointLines)
{
    // Declared outside the block so that they outlive the writers, whose signals append to them by
    // reference up to their destruction.
    QByteArray gpx, plt, kml;
    {
        cGpsGpx g;
        cGpsPlt p;
        cGpsKml k;
        QObject::connect(&g, &cGpsWriter::signal_Data, [&](const QByteArray& b) { gpx += b; });
        QObject::connect(&p, &cGpsWriter::signal_Data, [&](const QByteArray& b) { plt += b; });
        QObject::connect(&k, &cGpsWriter::signal_Data, [&](const QByteArray& b) { kml += b; });
        // The RMC time is 12:35:19.60, so the expected texts show whether seconds are rounded or
        // cut. South and west give negative coordinates.
        const QByteArray text = "$GPRMC,123519.60,A,4807.0380,S,01131.0000,W,10.0,84.4,120313,003.1,W*45\r\n"
                                "$GPGGA,123520.00,4807.0380,S,01131.0000,W,1,08,0.9,5.5,M,46.9,M,,*6C\r\n";
        for (cGpsWriter* w : std::initializer_list<cGpsWriter*>{&g, &p, &k})
            w->slot_Data(text);
    }
    // 19.60 seconds round to 20. The altitude is 0 because an RMC sentence carries none and no GGA
    // has come yet.
    EXPECT_TRUE(gpx.contains("\t\t<trkpt lat=\"-48.117300\" lon=\"-11.516667\"><ele>0.000000</ele>"
                             "<time>2013-03-12T12:35:20Z</time></trkpt>\r\n"))
        << gpx.constData();
    EXPECT_TRUE(gpx.contains("<ele>5.500000</ele><time>2013-03-12T12:35:20Z</time>")) << gpx.constData();
    // The name is empty because no archive header was fed, and the count of 2 stands ahead of the
    // points. The day number keeps the fraction that the clock text rounds: 45319.6 / 86400 =
    // 0.524532.
    EXPECT_TRUE(plt.contains(
        "0,2,255,,0\r\n2\r\n-48.117300,-11.516667,0,0.000000,41345.524532,12-Mar-13,12:35:20\r\n"))
        << plt.constData();
    // PLT altitudes are in feet: 5.5 m is 18.044619 ft.
    EXPECT_TRUE(plt.contains("-48.117300,-11.516667,0,18.044619,41345.524537,12-Mar-13,12:35:20\r\n"))
        << plt.constData();
    // KML puts longitude before latitude, unlike the other two forms, and gives the altitude in
    // metres with one decimal.
    EXPECT_TRUE(
        kml.contains("<coordinates>-11.516667,-48.117300,0.0 -11.516667,-48.117300,5.5 </coordinates>"))
        << kml.constData();
}

} // namespace
