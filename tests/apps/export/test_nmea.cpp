// Reading NMEA sentences into positions.
#include "platform/nmea/nmea.h"
#include "platform/nmea/nmeafields.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace {

// The checksum covers the text between the dollar sign and the asterisk, so the body is passed
// without either.
QByteArray sentence(const QByteArray& body)
{
    return '$' + body + '*' + nmeafields::checksum(body) + "\r\n";
}

const QByteArray kRmc = sentence("GPRMC,123519.00,A,4807.0380,N,01131.0000,E,10.0,84.4,120313,003.1,W");
// Differs from the RMC sentence in hemisphere, time and latitude, so a test can tell which of the
// two filled a field.
const QByteArray kGga = sentence("GPGGA,123520.50,4807.0390,S,01131.0000,W,1,08,0.9,545.4,M,46.9,M,,");

struct cCollect
{
    explicit cCollect(cNmea& n)
    {
        // The connection captures this collector's address, so it must not be copied or moved.
        // Declaring it after the parser lets it go first, with no more sentences sent in between.
        QObject::connect(&n, &cNmea::signal_Data, [this](const nmea_data& d) { got.append(d); });
    }
    QList<nmea_data> got;
};

TEST(Nmea, FieldsOfAFix)
{
    cNmea n;
    cCollect c(n);
    n.slot_Data(kRmc);
    ASSERT_EQ(c.got.size(), 1);
    const nmea_data& d = c.got[0];
    EXPECT_TRUE(d.valid);
    // 4807.0380 means 48 degrees and 7.038 minutes: 48 + 7.038 / 60 = 48.1173.
    EXPECT_NEAR(d.latitude, 48.117300, 1e-9);
    EXPECT_NEAR(d.longitude, 11.516667, 1e-6);
    // The sentence gives 10 knots, and one knot is 0.514444 metres per second.
    EXPECT_NEAR(d.speed, 5.144444, 1e-6);
    EXPECT_DOUBLE_EQ(d.course, 84.4);
    // Time is seconds since midnight, here 45319, and the date is kept apart from it as the
    // midnight in UTC.
    EXPECT_DOUBLE_EQ(d.time, 12 * 3600 + 35 * 60 + 19);
    EXPECT_EQ(qint64(d.date),
              QDateTime(QDate(2013, 3, 12), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());

    n.slot_Data(kGga);
    ASSERT_EQ(c.got.size(), 2);
    // South and west turn the sign negative.
    EXPECT_NEAR(c.got[1].latitude, -48.117317, 1e-6);
    EXPECT_NEAR(c.got[1].longitude, -11.516667, 1e-6);
    EXPECT_DOUBLE_EQ(c.got[1].altitude, 545.4);
    EXPECT_DOUBLE_EQ(c.got[1].time, 12 * 3600 + 35 * 60 + 20.5);
    EXPECT_DOUBLE_EQ(c.got[1].speed, c.got[0].speed); // kept from the RMC sentence
}

TEST(Nmea, CoordinatesWithAnyNumberOfDecimals)
{
    // The two digits before the point are whole minutes and everything ahead of them is degrees,
    // so extra leading zeros do no harm: 00030.6 is 0 degrees 30.6 minutes, or 0.51. An empty
    // field reads as 0.
    const struct
    {
        QByteArray text;
        double degrees;
    } cases[] = {
        {"4807.0380", 48.1173},
        {"4807.038", 48.1173},
        {"4807", 48 + 7 / 60.0},
        {"04807.03800", 48.1173},
        {"00030.6", 0.51},
        {"17959.99999", 179 + 59.99999 / 60},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(nmeafields::coordinate(c.text), c.degrees, 1e-9) << c.text.constData();
}

TEST(Nmea, NoRecordWithoutAnActiveFix)
{
    // One active RMC sentence gives one record and opens the fix; until then, and after a void
    // one, GGA sentences give none. The case with 545.5 changes a digit but keeps the old
    // checksum, so only its RMC counts. In the last case both RMC sentences must survive the noise
    // and an unfinished sentence right before the second.
    const struct
    {
        const char* name;
        QList<QByteArray> pieces;
        int records;
    } cases[] = {
        {"a position before the first active RMC", {kGga, kGga}, 0},
        {"every recognised sentence after it, the vendor sentence too",
         {kRmc, kGga, sentence("PGRME,15.0,M,45.0,M,25.0,M")},
         3},
        {"a void RMC ends the fix", {kRmc, sentence("GPRMC,123521.00,V,,,,,,,120313,,"), kGga}, 1},
        {"a GGA without a fix is skipped",
         {kRmc, sentence("GPGGA,123520,4807.0,N,01131.0,E,0,00,,,M,,M,,")},
         1},
        {"a GGA with empty position fields is skipped",
         {kRmc, sentence("GPGGA,123520,,,,,1,08,0.9,545.4,M,,M,,")},
         1},
        {"a sentence with too few fields is skipped", {kRmc, sentence("GPGGA,123520,4807.0,N")}, 1},
        {"a wrong checksum changes nothing", {kRmc, QByteArray(kGga).replace("545.4", "545.5")}, 1},
        {"a sentence cut across pieces, line break included",
         {kRmc.left(20), kRmc.mid(20, 30), kRmc.mid(50)},
         1},
        {"other sentences and noise between",
         {"$GPGSV,3,1,11*7A\r\nnoise" + kRmc + "junk$GPVTG,x*00" + kRmc},
         2},
    };
    for (const auto& c : cases) {
        // A new parser for each case, because an open fix would carry over to the next one.
        cNmea n;
        cCollect got(n);
        for (const QByteArray& p : c.pieces)
            n.slot_Data(p);
        EXPECT_EQ(got.got.size(), c.records) << c.name;
    }
}

TEST(Nmea, TheGgaWithoutFixKeepsTheLastPosition)
{
    cNmea n;
    // Quality 0 marks the GGA as having no fix, so its zero coordinates must not replace the RMC
    // position.
    n.slot_Data(kRmc + sentence("GPGGA,130000,0000.0,N,00000.0,E,0,00,,,M,,M,,"));
    EXPECT_NEAR(n.current().latitude, 48.1173, 1e-9);
}

// Text without a sentence start is dropped; only a sentence still arriving is kept.
TEST(Nmea, OnlyTheTextAfterTheLastDollarIsKept)
{
    cNmea n;
    cCollect c(n);
    n.slot_Data(QByteArray(100000, 'x'));
    n.slot_Data("$GPRMC" + QByteArray(5000, '1')); // far longer than any sentence
    // The new dollar sign discards the endless sentence before it. The 30 characters then have to
    // be kept until the next call completes them, which gives the single record.
    n.slot_Data("zz" + kRmc.left(30));
    n.slot_Data(kRmc.mid(30));
    EXPECT_EQ(c.got.size(), 1);
}

TEST(Nmea, DatesAreUtcMidnights)
{
    // Texts are day, month and two-digit year, so 010100 is 1 January 2000. 4294967295, the
    // largest 32-bit value, marks a text that is no date: day 32, too short or empty.
    const struct
    {
        QByteArray text;
        uint32_t seconds;
    } cases[] = {
        {"120313", 1363046400u}, {"010100", 946684800u}, {"320113", 4294967295u},
        {"1203", 4294967295u},   {"", 4294967295u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nmeafields::dateUtc(c.text), c.seconds) << c.text.constData();
}

} // namespace
