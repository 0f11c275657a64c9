#include "viewer/engine/enginevideochannel.h"

#include <QSignalSpy>
#include <QWeakPointer>

#include <gtest/gtest.h>

namespace {

// A small picture whose first pixel tells which one it is.
QImage pictureNo(int n)
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(QColor(n, 0, 0));
    return image;
}

int shownNo(const QVariant& data)
{
    const auto weak = data.value<QWeakPointer<QImage>>();
    const auto image = weak.toStrongRef();
    return image ? qRed(image->pixel(0, 0)) : -1;
}

struct VideoFixture
{
    cEngineVideoChannel channel{3};
    QSignalSpy shown{&channel, &Channel::sigData};
    // Read as each is sent: a picture replaced is no longer held by the channel.
    std::vector<int> numbers;
    QMetaObject::Connection reader =
        QObject::connect(&channel, &Channel::sigData, [this](const QVariant& data) { numbers.push_back(shownNo(data)); });

    std::vector<int> Shown() const { return numbers; }
    // Pictures n at time n x 40.
    void AddRun(int from, int to)
    {
        for (int n = from; n <= to; ++n)
            channel.Add(uint64_t(n) * 40, pictureNo(n), false);
    }
};

TEST(EngineVideoChannel, ShowsTheLastPictureAtOrBeforeThePosition)
{
    struct Case
    {
        int64_t position;
        int shown; // -1: none
    };
    // Pictures at 40, 80, ... 400.
    const Case cases[] = {{0, -1}, {39, -1}, {40, 1}, {79, 1}, {80, 2}, {399, 9}, {400, 10}, {100000, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        VideoFixture f;
        f.AddRun(1, 10);
        f.channel.Present(c.position, true);
        if (c.shown < 0) {
            EXPECT_EQ(f.shown.count(), 0);
            EXPECT_FALSE(f.channel.HasPicture());
        } else {
            EXPECT_EQ(f.Shown(), std::vector<int>{c.shown});
            EXPECT_EQ(f.channel.CurrentTime(), uint64_t(c.shown) * 40);
        }
    }
}

TEST(EngineVideoChannel, PlayingForwardEachPictureIsSentOnceAndPassedOnesGo)
{
    VideoFixture f;
    // Delivered out of order: kept in time order.
    f.AddRun(4, 6);
    f.AddRun(1, 3);
    for (int64_t position = 0; position <= 300; position += 10)
        f.channel.Present(position, true);
    EXPECT_EQ(f.Shown(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(f.channel.Waiting(), 0u);
    // A late picture from before the position is never shown.
    f.channel.Add(100, pictureNo(99), false);
    f.channel.Present(310, true);
    EXPECT_EQ(f.shown.count(), 6);
}

TEST(EngineVideoChannel, PlayingBackwardWalksThroughForwardDecodedChunks)
{
    VideoFixture f;
    f.AddRun(6, 10); // the chunk at the position first, decoded forward
    std::vector<int64_t> positions;
    for (int64_t position = 400; position >= 40; position -= 20) {
        if (position == 200)
            f.AddRun(1, 5); // the chunk before it arrives while walking back
        f.channel.Present(position, false);
    }
    EXPECT_EQ(f.Shown(), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(EngineVideoChannel, PlayingBackwardASparseGroupIsShownAsTheClockReachesEachPicture)
{
    VideoFixture f;
    f.channel.Add(7000, pictureNo(100), true); // the seek's target
    // A key-frame group handed back at once, thinned to evenly spaced pictures.
    std::vector<uint64_t> times;
    for (int n = 0; n < 9; ++n) {
        times.push_back(6000 + uint64_t(n) * 120);
        f.channel.Add(times.back(), pictureNo(n), false);
    }
    for (int64_t position = 6995; position >= 6000; position -= 10) {
        f.channel.Present(position, false);
        uint64_t expected = 0;
        for (uint64_t t : times)
            if (t <= uint64_t(position))
                expected = t;
        ASSERT_EQ(f.channel.CurrentTime(), expected) << "at " << position;
    }
    EXPECT_EQ(f.Shown(), (std::vector<int>{100, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST(EngineVideoChannel, ATargetIsShownAtOnceAndNothingElseWhileItIsAwaited)
{
    VideoFixture f;
    f.AddRun(1, 3);
    f.channel.Present(40, true);
    ASSERT_EQ(f.Shown(), std::vector<int>{1});

    f.channel.AwaitTarget();
    EXPECT_EQ(f.channel.Waiting(), 0u); // the old position's pictures are gone
    // Pictures decoded on the way to the target are not shown, whatever the clock.
    f.channel.Add(1000, pictureNo(20), false);
    f.channel.Present(5000, true);
    EXPECT_EQ(f.shown.count(), 1);
    // The target ends the wait and is shown while paused.
    EXPECT_TRUE(f.channel.Add(1040, pictureNo(21), true));
    EXPECT_FALSE(f.channel.AwaitingTarget());
    EXPECT_EQ(f.Shown(), (std::vector<int>{1, 21}));
    // A later target (a step) is shown too but ends no wait.
    EXPECT_FALSE(f.channel.Add(1080, pictureNo(22), true));
    EXPECT_EQ(f.Shown(), (std::vector<int>{1, 21, 22}));
}

TEST(EngineVideoChannel, ThePictureLivesWhileItIsShownAndCarriesItsTime)
{
    VideoFixture f;
    f.AddRun(1, 2);
    f.channel.Present(40, true);
    const auto first = f.shown.at(0).at(0).value<QWeakPointer<QImage>>();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.toStrongRef()->text(QStringLiteral("ms")), QStringLiteral("40"));
    f.channel.Present(80, true);
    EXPECT_TRUE(first.isNull()); // replaced: no longer held
    // A time the chain already wrote is kept.
    QImage stamped = pictureNo(7);
    stamped.setText(QStringLiteral("ms"), QStringLiteral("123"));
    f.channel.Add(123, stamped, true);
    EXPECT_EQ(f.shown.last().at(0).value<QWeakPointer<QImage>>().toStrongRef()->text(QStringLiteral("ms")),
              QStringLiteral("123"));
}

TEST(EngineVideoChannel, TheWaitingPicturesAreBounded)
{
    VideoFixture f;
    f.AddRun(1, 1);
    f.channel.Present(40, true);
    f.AddRun(2, int(cEngineVideoChannel::kQueueLimit) + 20);
    EXPECT_EQ(f.channel.Waiting(), cEngineVideoChannel::kQueueLimit);
    // Those nearest the clock stay.
    f.channel.Present(80, true);
    EXPECT_EQ(f.Shown(), (std::vector<int>{1, 2}));
    // A null picture is no picture.
    EXPECT_FALSE(f.channel.Add(500, QImage(), true));
}

} // namespace
