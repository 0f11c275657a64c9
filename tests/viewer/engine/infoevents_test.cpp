// What an archive's header and event records become at the display channels when the controller
// plays it through the engine bridge: the source and camera names, the zone rule the information
// channel converts times with, the frame rate, and the events of the event channels a window asks for.
#include "tests/viewer/engine/controllerfixture.h"

#include "viewer/channels/dspinfochannel.h"
#include "viewer/engine/channelnotes.h"

#include <gtest/gtest.h>

using namespace controllertest;

namespace {

// "Depot 7" in Russian: names travel as UTF-8 from the header to the overlay.
const QString kSourceName = QString::fromUtf8("\xd0\x94\xd0\xb5\xd0\xbf\xd0\xbe 7");

QString namedArchive(QString& error)
{
    return archive(QStringLiteral("named-zone.vrc3"),
                   {QStringLiteral("--name"), kSourceName, QStringLiteral("--zone"), QStringLiteral("UTC-3:30"),
                    QStringLiteral("--video"), QStringLiteral("0:mpeg4:96x64:25"), QStringLiteral("--event"),
                    QStringLiteral("250:1500:door open"), QStringLiteral("--event"), QStringLiteral("254:4500:tamper"),
                    QStringLiteral("--duration"), QStringLiteral("6000")},
                   error);
}

class InfoAndEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        file = namedArchive(error);
        if (file.isEmpty())
            GTEST_SKIP() << error.toStdString();
        engine = std::make_unique<cControllerFixture>();
    }

    QString file;
    std::unique_ptr<cControllerFixture> engine;
};

TEST_F(InfoAndEvents, InformationCarriesTheHeaderNamesZoneRuleAndRate)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    auto* info = qobject_cast<DspInfoChannel*>(engine->Add(QStringLiteral("info"), file, 0));
    ASSERT_TRUE(info);
    engine->SetSpeed(0);
    engine->SetPosition(kArchiveStart + 1000);
    ASSERT_TRUE(engine->WaitFor([&] {
        for (const ChannelInfo& i : engine->Infos())
            if (!i.timeZone.isEmpty() && i.timeRange.first.isValid())
                return true;
        return false;
    }));
    ChannelInfo got;
    for (const ChannelInfo& i : engine->Infos())
        if (!i.timeZone.isEmpty() && i.timeRange.first.isValid())
            got = i;
    EXPECT_EQ(got.caption1, kSourceName);
    EXPECT_EQ(got.caption2, QStringLiteral("Camera 0"));
    EXPECT_EQ(got.timeZone, QStringLiteral("UTC-3:30"));
    EXPECT_DOUBLE_EQ(got.frameRate, double(75.0f / 3000.0f)); // one camera: the whole budget
    EXPECT_EQ(got.timeRange.first.toMSecsSinceEpoch(), kArchiveStart);

    // The display channel reads the source's times through that rule.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(kArchiveStart, Qt::UTC);
    EXPECT_EQ(info->toLocal(utc), utc.addSecs(3 * 3600 + 30 * 60)); // the rule reads as POSIX TZ: east
    EXPECT_EQ(info->toUTC(info->toLocal(utc)), utc);
}

TEST_F(InfoAndEvents, EveryEventChannelAskedForReachesTheEventChannel)
{
    ASSERT_TRUE(engine->Add(QStringLiteral("video"), file, 0));
    ASSERT_TRUE(engine->Add(QStringLiteral("event"), file, 0, QStringLiteral("250 254")));
    engine->SetSpeed(0);
    engine->SetPosition(kArchiveStart);
    const struct
    {
        const char* text;
        int channel;
        int64_t atMs;
    } expected[] = {{"door open", 250, 0}, {"tamper", 254, 3000}}; // the index times an event by its chunk
    const auto seen = [&](const char* text) {
        for (const VRCEventList& list : engine->Events())
            for (const auto& [mark, event] : list)
                if (event.text == QLatin1String(text))
                    return true;
        return false;
    };
    ASSERT_TRUE(engine->WaitFor([&] { return seen("door open") && seen("tamper"); }));
    for (const VRCEventList& list : engine->Events())
        for (const auto& [mark, event] : list)
            for (const auto& e : expected)
                if (event.text == QLatin1String(e.text)) {
                    SCOPED_TRACE(e.text);
                    EXPECT_EQ(mark, channelnotes::kEventListed);
                    EXPECT_EQ(event.channel, e.channel);
                    EXPECT_EQ(event.time.toMSecsSinceEpoch(), kArchiveStart + e.atMs);
                }
}

} // namespace
