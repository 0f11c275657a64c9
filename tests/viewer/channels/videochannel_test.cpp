// The video display channel: the newest frame, the message to show by level, and the timeline's
// requests passed to the engine and answered back.
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/dspcollector.h"
#include "viewer/channels/dspvideochannel.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

class VideoChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("Channel"));
        e.setAttribute(QStringLiteral("type"), QStringLiteral("video"));
        video = qobject_cast<DspVideoChannel*>(DspCollector::instance()->createChannel(e));
        ASSERT_NE(video, nullptr);
        scripted = engine.controller()->channelAs<ScriptedVideoChannel>(Channel::Video);
        ASSERT_NE(scripted, nullptr);
    }
    void TearDown() override
    {
        if (video)
            DspCollector::instance()->deleteChannel(video);
    }

    // Sends messages as (kind, level) pairs and returns the shown message's level afterwards.
    int send(std::initializer_list<std::pair<int, int>> messages)
    {
        for (const auto& [kind, level] : messages)
            scripted->sendMessage(kind, level, QStringLiteral("level %1").arg(level));
        engine.flush();
        return video->message().level;
    }

    ScriptedEngine engine;
    DspVideoChannel* video = nullptr;
    ScriptedVideoChannel* scripted = nullptr;
};

} // namespace

TEST_F(VideoChannelTest, HigherLevelsTakePrecedenceAndWithdrawingFallsBack)
{
    EXPECT_EQ(video->message().kind, 0);
    EXPECT_EQ(video->message().level, -1);
    EXPECT_EQ(send({{1, 2}, {2, 5}}), 5);
    EXPECT_EQ(video->message().kind, 2);
    EXPECT_EQ(send({{4, 5}}), 2);
    EXPECT_EQ(video->message().caption, QStringLiteral("level 2"));
    EXPECT_EQ(send({{4, 2}}), -1);
    EXPECT_EQ(video->message().kind, 0);

    // Withdrawing the lower level first changes nothing visible; then the higher leaves none.
    EXPECT_EQ(send({{1, 2}, {3, 5}, {4, 2}}), 5);
    EXPECT_EQ(send({{4, 5}}), -1);
    // A lower level is kept but not shown; unknown kinds and levels are ignored.
    EXPECT_EQ(send({{1, 4}, {2, 1}, {9, 6}, {1, 7}, {1, -3}}), 4);
}

TEST_F(VideoChannelTest, AFrameWithdrawsEveryMessageButADeadFrameChangesNothing)
{
    EXPECT_EQ(send({{1, 3}}), 3);
    {
        // The engine dropped the picture before the channel saw it.
        auto gone = QSharedPointer<QImage>::create(4, 4, QImage::Format_RGB32);
        const QWeakPointer<QImage> weak = gone;
        gone.reset();
        scripted->sendData(QVariant::fromValue(weak));
    }
    scripted->sendData(QStringLiteral("not a frame"));
    engine.flush();
    EXPECT_EQ(video->message().level, 3);
    EXPECT_TRUE(video->data().value<QImage>().isNull());

    QImage frame(16, 8, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    scripted->sendPicture(frame);
    engine.flush();
    EXPECT_EQ(video->message().kind, 0);
    EXPECT_EQ(video->message().level, -1);
    EXPECT_EQ(video->message().caption, QStringLiteral("level 3")); // the texts stay
    EXPECT_EQ(video->data().value<QImage>(), frame);
    // The map was cleared: withdrawing the old level brings nothing back.
    EXPECT_EQ(send({{4, 3}}), -1);
}

TEST_F(VideoChannelTest, TimelineRequestsReachTheEngineAndAnswersComeBack)
{
    const QDateTime from(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    const QDateTime to(QDate(2024, 5, 1), QTime(11, 0), Qt::UTC);
    EXPECT_TRUE(video->requestPreview({from, to}));
    EXPECT_TRUE(video->requestActivity(48, {from, to}));
    EXPECT_TRUE(video->egineControl(QStringLiteral("pan left")));
    const QString span = QStringLiteral("%1 %2").arg(from.toMSecsSinceEpoch()).arg(to.toMSecsSinceEpoch());
    EXPECT_EQ(scripted->requests(), QStringList({QStringLiteral("preview ") + span,
                                                 QStringLiteral("activity 48 ") + span,
                                                 QStringLiteral("control pan left")}));

    QSignalSpy previews(video, &DspVideoChannel::sigPreview);
    QSignalSpy activities(video, &DspVideoChannel::sigActivity);
    scripted->sendPreview(VideoFrame(from, QImage(8, 8, QImage::Format_RGB32)));
    scripted->sendActivity(ActivityList({1, 2, 3}, {from, to}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return previews.count() == 1 && activities.count() == 1; },
                                ovtest::kPatienceMs));
    EXPECT_EQ(previews.at(0).at(0).value<VideoFrame>().dateTime(), from);
    EXPECT_EQ(activities.at(0).at(0).value<ActivityList>().activity(), QList<uchar>({1, 2, 3}));
}

TEST(VideoChannelAlone, RequestsOnAChannelThatIsNoCameraAreRefused)
{
    ScriptedChannel info(Channel::Information);
    DspVideoChannel wrapper(&info);
    EXPECT_FALSE(wrapper.requestPreview({}));
    EXPECT_FALSE(wrapper.requestActivity(10, {}));
    EXPECT_FALSE(wrapper.egineControl(QVariant()));
}
