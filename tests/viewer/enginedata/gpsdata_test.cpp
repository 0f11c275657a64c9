// GPS positions from channel 253: NMEA text through the shared reader into QGeoPositionInfo, with
// hand-made sentences for the edge cases and vrc3gen's track through the real text stream.
#include "viewer/engine/gpsdata.h"

#include "bricks/messages/catalogue/blocks.h"
#include "platform/nmea/nmeafields.h"
#include "tests/viewer/enginedata/chainfixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

using namespace gpsdata;

namespace {

// Frames a body as an NMEA sentence. The checksum is taken over what stands between '$' and '*',
// so the body is passed without either.
QByteArray sentence(const QByteArray& body)
{
    return '$' + body + '*' + nmeafields::checksum(body) + "\r\n";
}

// 5545.0000 is 55 degrees 45 minutes, or 55.75 degrees; 03737.0000 is 37 degrees 37 minutes, or
// 37.616667. The speed is 20 knots, the course 45 degrees and the date 14 November 2023.
const QByteArray kRmc = sentence("GPRMC,120000.00,A,5545.0000,N,03737.0000,E,20.0,45.0,141123,,,A");
// Differs from kRmc in the status letter alone: V for no valid fix in place of A.
const QByteArray kRmcNoFix = sentence("GPRMC,120000.00,V,5545.0000,N,03737.0000,E,20.0,45.0,141123,,,A");
const QByteArray kGga = sentence("GPGGA,120001.00,5545.6000,N,03737.0000,E,1,08,0.9,150.0,M,14.0,M,,");
const QByteArray kGgaTwoSatellites =
    sentence("GPGGA,120001.00,5545.6000,N,03737.0000,E,1,02,0.9,150.0,M,14.0,M,,");
const QByteArray kGgaNoCount = sentence("GPGGA,120001.00,5545.6000,N,03737.0000,E,1,,0.9,150.0,M,14.0,M,,");
// Fix quality 0, no satellites and an empty altitude, though the coordinates are still filled in.
const QByteArray kGgaNoFix = sentence("GPGGA,120001.00,5545.6000,N,03737.0000,E,0,00,,,M,,M,,");

// Qt returns NaN for an attribute that was not set, so callers test absence with isnan. The cast
// passes gpsdata's own attribute number through Qt's enum.
double quality(const QGeoPositionInfo& p)
{
    return p.attribute(QGeoPositionInfo::Attribute(kQualityAttribute));
}

cMemBlock textBlock(const QByteArray& text, uint64_t time)
{
    TEncodedText head;
    head.time = time;
    return cEncodedTextBlock(head, text.constData(), uint32_t(text.size()));
}

} // namespace

// Both sentences go to one feed on purpose: GGA carries a time but no date, so the second
// position's 14 November can come only from the RMC before it.
TEST(GpsFeed, APositionCarriesWhatTheViewerReads)
{
    cGpsFeed feed;
    const QList<QGeoPositionInfo> out = feed.takeText(kRmc);
    ASSERT_EQ(out.size(), 1);
    const QGeoPositionInfo& p = out.front();
    EXPECT_TRUE(p.isValid());
    EXPECT_NEAR(p.coordinate().latitude(), 55.75, 1e-9);
    EXPECT_NEAR(p.coordinate().longitude(), 37.616666667, 1e-8);
    EXPECT_NEAR(p.attribute(QGeoPositionInfo::GroundSpeed), 20.0 * 1852.0 / 3600.0, 1e-6); // m/s
    EXPECT_DOUBLE_EQ(p.attribute(QGeoPositionInfo::Direction), 45.0);
    EXPECT_EQ(p.timestamp(), QDateTime(QDate(2023, 11, 14), QTime(12, 0), QTimeZone::utc()));
    // No count of satellites yet: the quality is absent (the map then shows no warning).
    EXPECT_TRUE(std::isnan(quality(p)));

    const QList<QGeoPositionInfo> next = feed.takeText(kGga);
    ASSERT_EQ(next.size(), 1);
    EXPECT_NEAR(next.front().coordinate().latitude(), 55.76, 1e-9);
    EXPECT_DOUBLE_EQ(next.front().coordinate().altitude(), 150.0);
    EXPECT_EQ(quality(next.front()), 8.0);
    EXPECT_EQ(next.front().timestamp(), QDateTime(QDate(2023, 11, 14), QTime(12, 0, 1), QTimeZone::utc()));
}

TEST(GpsFeed, SentencesWithoutAUsableFixGiveNoPosition)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> pieces; // text blocks in order
        QList<int> positions;     // positions each block gives
        double lastQuality;       // of the last position; NaN when absent, ignored without one
    };
    QByteArray badSum = kRmc;
    // Changes the first checksum digit to one that surely differs: '0' becomes '1', anything else
    // becomes '0'.
    badSum[badSum.indexOf('*') + 1] = badSum[badSum.indexOf('*') + 1] == '0' ? '1' : '0';
    const double none = std::nan("");
    // left(30) ends just after the "N" of the latitude, so the longitude and checksum are missing.
    // The multi-block cases show what the feed carries over: a GGA gives nothing after an RMC
    // without a fix, and one without a count takes the quality from 8 back to absent.
    const Case cases[] = {
        {"no fix reported", {kRmcNoFix, kGga}, {0, 0}, none},
        {"a wrong checksum", {badSum}, {0}, none},
        {"a sentence cut short", {kRmc.left(30)}, {0}, none},
        {"a cut sentence followed by a whole one", {kRmc.left(30), kRmc}, {0, 1}, none},
        {"a sentence split across two blocks", {kRmc.left(30), kRmc.mid(30)}, {0, 1}, none},
        {"GGA without a fix keeps the RMC position", {kRmc, kGgaNoFix}, {1, 0}, none},
        {"two satellites", {kRmc, kGgaTwoSatellites}, {1, 1}, 2.0},
        {"GGA without a satellite count", {kRmc, kGga, kGgaNoCount}, {1, 1, 1}, none},
        {"a fix lost", {kRmc, kRmcNoFix, kGga}, {1, 0, 0}, none},
        {"binary garbage and NUL around the text",
         {QByteArray("\0\xff\x01", 3) + kRmc + QByteArray(1, '\0')},
         {1},
         none},
    };
    for (const Case& c : cases) {
        // A new feed for every case, or a half sentence or lost fix from one case would change the
        // next.
        cGpsFeed feed;
        QList<QGeoPositionInfo> last;
        for (qsizetype i = 0; i < c.pieces.size(); ++i) {
            const QList<QGeoPositionInfo> out = feed.takeText(c.pieces[i]);
            EXPECT_EQ(out.size(), c.positions[i]) << c.name << ", block " << i;
            if (!out.isEmpty())
                last = out;
        }
        if (!last.isEmpty()) {
            // NaN equals nothing, itself included, so an expected absence needs its own check.
            if (std::isnan(c.lastQuality))
                EXPECT_TRUE(std::isnan(quality(last.back()))) << c.name;
            else
                EXPECT_EQ(quality(last.back()), c.lastQuality) << c.name;
        }
    }
}

// Without restart() these two halves would be joined and give one position, as the split sentence
// in the table above does. After it the second half is worthless alone, yet the next whole
// sentence is read normally.
TEST(GpsFeed, ARestartDropsTheSentenceCutByASeek)
{
    cGpsFeed feed;
    EXPECT_TRUE(feed.takeText(kRmc.left(30)).isEmpty());
    feed.restart();
    EXPECT_TRUE(feed.takeText(kRmc.mid(30)).isEmpty());
    EXPECT_EQ(feed.takeText(kRmc).size(), 1);
}

// The same sentence is wrapped in different blocks, so the block's kind decides whether it is
// read, and the position's time is the block's own, not the 12:00:00 in the text.
TEST(GpsFeed, ReadsTextAndRawBinaryBlocksAndNothingElse)
{
    cGpsFeed feed;
    const QList<sPosition> fromText = feed.take(textBlock(kRmc, 1234));
    ASSERT_EQ(fromText.size(), 1);
    EXPECT_EQ(fromText.front().timeMs, 1234u);

    TRawBinaryData raw;
    raw.time = 5678;
    const QList<sPosition> fromRaw = feed.take(cRawBinaryBlock(raw, kRmc.constData(), uint32_t(kRmc.size())));
    ASSERT_EQ(fromRaw.size(), 1);
    EXPECT_EQ(fromRaw.front().timeMs, 5678u);

    TSoundData sound;
    EXPECT_TRUE(feed.take(cSoundBlock(sound, kRmc.constData(), uint32_t(kRmc.size()))).isEmpty());
    // Marked as encoded text but only four bytes long, too short for the text head: the feed must
    // give nothing rather than read beyond it.
    const uint32_t tiny = 0;
    EXPECT_TRUE(feed.take(cStructBlock<uint32_t, mk::kEncodedText>(&tiny)).isEmpty());
}

TEST(GpsFeed, FollowsTheGeneratorsTrackThroughTheTextStream)
{
    const QString archive = chainfixture::archive(QStringLiteral("gps"), {"--gps", "--duration", "9000"});
    std::vector<chainfixture::TBlock> blocks;
    QString error;
    ASSERT_TRUE(chainfixture::play(archive, {253}, false, blocks, error)) << error.toStdString();

    cGpsFeed feed;
    // Counts blocks, one for each second of the track, and every expected value follows from it.
    // For second 5 the latitude is 55.75 + 5 * 0.000065 = 55.750325, and the block may not be
    // earlier than 1700000003000 ms, since 5 / 3 * 3 is 3 in whole numbers.
    int second = 0;
    for (const chainfixture::TBlock& b : blocks) {
        ASSERT_EQ(b.kind, mk::kEncodedText);
        const QList<sPosition> out = feed.take(b.block());
        // Each record holds an RMC and a GGA sentence; the first record's RMC comes before any
        // satellite count.
        ASSERT_EQ(out.size(), 2) << "second " << second;
        const QGeoPositionInfo& p = out.back().position;
        EXPECT_NEAR(p.coordinate().latitude(), 55.75 + 0.0000650 * second, 2e-6) << second;
        EXPECT_NEAR(p.coordinate().longitude(), 37.6166 + 0.0001160 * second, 2e-6) << second;
        // The altitude climbs half a metre a second and starts again every ten, so these nine
        // seconds go from 150.0 to 154.0.
        EXPECT_DOUBLE_EQ(p.coordinate().altitude(), 150.0 + 0.5 * (second % 10)) << second;
        EXPECT_NEAR(p.attribute(QGeoPositionInfo::GroundSpeed), 20.0 * 1852.0 / 3600.0, 1e-3);
        EXPECT_EQ(quality(p), 8.0);
        EXPECT_EQ(p.timestamp().toSecsSinceEpoch(), 1700000000 + second);
        // The block is timed in its chunk.
        EXPECT_GE(out.back().timeMs, (1700000000ull + uint64_t(second / 3 * 3)) * 1000);
        ++second;
    }
    // The checks in the loop would all pass on an empty list; this one makes sure the full nine
    // seconds came.
    EXPECT_EQ(second, 9);
}
