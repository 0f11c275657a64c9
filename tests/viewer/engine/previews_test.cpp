// The timeline's previews and activity through the real controller, beside the play, and the
// answers' shaping; play backward at every speed and forward at the fastest, over chunk and
// key-frame-group edges, on a clock moved by hand.
#include "tests/viewer/engine/controllerfixture.h"

#include "bricks/messages/catalogue/blocks.h"
#include "platform/intake/videochannel.h"
#include "viewer/channels/dspvideochannel.h"
#include "viewer/engine/enginepreviews.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

#include <cmath>
#include <functional>
#include <mutex>

using namespace controllertest;
using namespace enginepreviews;

namespace {

QDateTime at(int64_t offsetMs)
{
    return QDateTime::fromMSecsSinceEpoch(kArchiveStart + offsetMs, Qt::UTC);
}

// ---- the answers' shaping, by hand

cMemBlock gistBlock(uint64_t from, uint64_t to, uint32_t count, const QList<uchar>& cells)
{
    cNotifyBlock<TActivityGist> block(nullptr, uint32_t(sizeof(TActivityGist) + cells.size()));
    TActivityGist head;
    head.from = from;
    head.to = to;
    head.count = count;
    auto* p = static_cast<uint8_t*>(block.GetData());
    std::memcpy(p, &head, sizeof head);
    if (!cells.isEmpty())
        std::memcpy(p + sizeof head, cells.constData(), size_t(cells.size()));
    return block;
}

TEST(ActivityAnswers, TheCellsAreOnlyWhatTheBlockHolds)
{
    TGist gist;
    ASSERT_TRUE(GistOf(gistBlock(0, 400, 4, {1, 2, 3, 4}), gist));
    EXPECT_EQ(gist.cells, (QList<uchar>{1, 2, 3, 4}));
    // A count beyond the bytes that follow is the reader's word, not the block's.
    ASSERT_TRUE(GistOf(gistBlock(0, 400, 1'000'000, {7, 8}), gist));
    EXPECT_EQ(gist.cells, (QList<uchar>{7, 8}));
    // A block too short for its head is no answer.
    EXPECT_FALSE(GistOf(cNotifyBlock<TActivityGist>(nullptr, 8), gist));
}

TEST(ActivityAnswers, AnAnswerIsSpreadOverTheCellsAsked)
{
    const TGist gist{1000, 1400, {10, 20, 30, 40}};
    const struct
    {
        TActivityAsk ask;
        QList<uchar> want;
    } cases[] = {
        {{1000, 1400, 4}, {10, 20, 30, 40}},                 // as asked
        {{1000, 1400, 2}, {20, 40}},                         // fewer: the highest of each pair
        {{1000, 1400, 8}, {10, 10, 20, 20, 30, 30, 40, 40}}, // more: repeated
        {{1200, 1600, 4}, {30, 40, 0, 0}},                   // beyond the answer: nothing
        {{1000, 1400, 0}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fit(gist, c.ask), c.want) << c.ask.fromMs << ".." << c.ask.toMs << " in " << c.ask.cells;
    EXPECT_EQ(Fit(TGist{1000, 1000, {5}}, {1000, 1400, 3}), (QList<uchar>{0, 0, 0}))
        << "an answer with no span";
}

TEST(ActivityAnswers, RequestsBetweenTicksLeaveOnlyTheLatestOfEachKind)
{
    cPendingAsks asks;
    for (int i = 1; i <= 50; ++i) {
        EXPECT_TRUE(asks.AskActivity(i, {at(0), at(1000 * i)}));
        EXPECT_TRUE(asks.AskPreview({at(1000 * i), at(0)})); // ends in either order
    }
    EXPECT_FALSE(asks.AskActivity(0, {at(0), at(1)}));
    EXPECT_FALSE(asks.AskActivity(5, {QDateTime(), at(1)}));
    EXPECT_FALSE(asks.AskPreview({at(0), QDateTime()}));
    TActivityAsk activity;
    ASSERT_TRUE(asks.TakeActivity(activity));
    EXPECT_EQ(activity.cells, 50);
    EXPECT_EQ(activity.toMs - activity.fromMs, 50'000u);
    EXPECT_FALSE(asks.TakeActivity(activity));
    TPreviewAsk preview;
    ASSERT_TRUE(asks.TakePreview(preview));
    EXPECT_EQ(preview.fromMs, uint64_t(kArchiveStart));
    EXPECT_EQ(preview.toMs, uint64_t(kArchiveStart + 50'000));
    EXPECT_FALSE(asks.TakePreview(preview));
    TActivityAsk answered;
    ASSERT_TRUE(asks.AnsweredBy(TGist{activity.fromMs, activity.toMs, {}}, answered));
    EXPECT_EQ(answered.cells, 50);
    // A hostile cell count is cut down.
    EXPECT_TRUE(asks.AskActivity(INT32_MAX, {at(0), at(1)}));
    ASSERT_TRUE(asks.TakeActivity(activity));
    EXPECT_EQ(activity.cells, kMaxActivityCells);
}

TEST(ActivityAnswers, EachAnswerTakesTheShapeOfItsOwnRequest)
{
    cPendingAsks asks;
    TActivityAsk sent, got;
    EXPECT_FALSE(asks.AnsweredBy(TGist{0, 1, {}}, got)) << "nothing was asked";
    // Two requests out at once, from ticks in a row.
    ASSERT_TRUE(asks.AskActivity(30, {at(0), at(3000)}));
    ASSERT_TRUE(asks.TakeActivity(sent));
    ASSERT_TRUE(asks.AskActivity(12, {at(0), at(12000)}));
    ASSERT_TRUE(asks.TakeActivity(sent));
    const uint64_t t0 = uint64_t(kArchiveStart);
    // An answer naming no range asked takes the last request's shape.
    ASSERT_TRUE(asks.AnsweredBy(TGist{5, 6, {}}, got));
    EXPECT_EQ(got.cells, 12);
    ASSERT_TRUE(asks.AnsweredBy(TGist{t0, t0 + 3000, {}}, got));
    EXPECT_EQ(got.cells, 30);
    ASSERT_TRUE(asks.AnsweredBy(TGist{t0, t0 + 12000, {}}, got));
    EXPECT_EQ(got.cells, 12);
    EXPECT_FALSE(asks.AnsweredBy(TGist{t0, t0 + 12000, {}}, got)) << "every request was answered";
    // However many go unanswered, only the latest few are remembered.
    for (int i = 1; i <= 100; ++i) {
        ASSERT_TRUE(asks.AskActivity(i, {at(0), at(i)}));
        ASSERT_TRUE(asks.TakeActivity(sent));
    }
    ASSERT_TRUE(asks.AnsweredBy(TGist{t0, t0 + 1, {}}, got));
    EXPECT_EQ(got.cells, 100) << "long forgotten: the last one's shape";
}

// ---- through the controller

QString activityArchive(QString& error)
{
    return archive(QStringLiteral("activity.vrc3"),
                   {QStringLiteral("--video"), QStringLiteral("0:h264:160x120:25"),
                    QStringLiteral("--activity"), QStringLiteral("--duration"), QStringLiteral("12000")},
                   error);
}

class Previews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        file = activityArchive(error);
        if (file.isEmpty())
            GTEST_SKIP() << error.toStdString();
        engine = std::make_unique<cControllerFixture>(steady);
        video = qobject_cast<DspVideoChannel*>(engine->Add(QStringLiteral("video"), file, 0));
        ASSERT_TRUE(video);
        // Recorded where they are emitted, in the engine thread.
        QObject::connect(
            video, &DspVideoChannel::sigPreview, video,
            [this](const VideoFrame& f) {
                std::lock_guard lock(mutex);
                previews.push_back(f);
            },
            Qt::DirectConnection);
        QObject::connect(
            video, &DspVideoChannel::sigActivity, video,
            [this](const ActivityList& a) {
                std::lock_guard lock(mutex);
                activity.push_back(a);
            },
            Qt::DirectConnection);
    }

    // Runs `f` on the engine channel in the engine thread, all of it between two ticks.
    void InEngine(const std::function<void(VideoChannel&)>& f)
    {
        auto* channel = qobject_cast<VideoChannel*>(video->channel());
        ASSERT_TRUE(channel);
        QMetaObject::invokeMethod(
            channel, [&] { f(*channel); }, Qt::BlockingQueuedConnection);
    }

    void PausedAt(int64_t offsetMs)
    {
        engine->ClearPictures();
        engine->SetSpeed(0);
        engine->SetPosition(kArchiveStart + offsetMs);
        ASSERT_TRUE(engine->WaitForPictures([&](const auto& seen) {
            return !seen.empty() && seen.back().timeMs == frameAtOrBefore(kArchiveStart + offsetMs);
        }));
    }

    size_t ActivityCount()
    {
        std::lock_guard lock(mutex);
        return activity.size();
    }
    size_t PreviewCount()
    {
        std::lock_guard lock(mutex);
        return previews.size();
    }

    std::function<int64_t()> steady; // the controller's time, when not the wall's
    QString file;
    std::unique_ptr<cControllerFixture> engine;
    DspVideoChannel* video = nullptr;
    std::mutex mutex;
    std::vector<VideoFrame> previews;
    std::vector<ActivityList> activity;
};

TEST_F(Previews, ActivityComesWithTheCellsAskedAndFollowsTheRecording)
{
    PausedAt(1000);
    // The generator's levels rise chunk by chunk (three seconds each) and start over after four.
    ASSERT_TRUE(video->requestActivity(12, {at(0), at(12000)}));
    ASSERT_TRUE(engine->WaitFor([&] { return ActivityCount() >= 1; }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(activity.size(), 1u);
    const ActivityList& got = activity[0];
    EXPECT_EQ(got.timeRange().first, at(0));
    EXPECT_EQ(got.timeRange().second, at(12000));
    const QList<uchar>& cells = got.activity();
    ASSERT_EQ(cells.size(), 12);
    // The middle cell of each chunk.
    EXPECT_LT(cells[1], cells[4]);
    EXPECT_LT(cells[4], cells[7]);
    EXPECT_LT(cells[7], cells[10]);
}

TEST_F(Previews, AStormOfRequestsGetsOneAnswerForTheLatest)
{
    PausedAt(1000);
    InEngine([](VideoChannel& channel) {
        for (int cells = 1; cells <= 200; ++cells)
            channel.requestActivity(cells, {at(0), at(12000)});
    });
    ASSERT_TRUE(engine->WaitFor([&] { return ActivityCount() >= 1; }));
    // One more, on its own: everything of the storm would have come before its answer.
    ASSERT_TRUE(video->requestActivity(7, {at(3000), at(6000)}));
    ASSERT_TRUE(engine->WaitFor([&] { return ActivityCount() >= 2; }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(activity.size(), 2u);
    EXPECT_EQ(activity[0].activity().size(), 200);
    EXPECT_EQ(activity[1].activity().size(), 7);
    EXPECT_EQ(activity[1].timeRange().first, at(3000));
}

TEST_F(Previews, APreviewComesBesideThePlayWithoutDisturbingIt)
{
    PausedAt(500);
    engine->ClearPictures();
    engine->SetSpeed(3);
    ASSERT_TRUE(engine->WaitForPictures([](const auto& seen) { return seen.size() >= 5; }));
    // Far from where the play stands: the preview is the first picture of the first chunk in
    // the range (the one at six seconds, which begins with a key frame).
    ASSERT_TRUE(video->requestPreview({at(5000), at(11000)}));
    ASSERT_TRUE(engine->WaitFor([&] { return PreviewCount() >= 1; }));
    const int64_t asked = engine->Position();
    ASSERT_TRUE(engine->WaitFor([&] { return engine->Position() >= asked + 300; }));
    engine->SetSpeed(0);
    {
        std::lock_guard lock(mutex);
        const VideoFrame& f = previews.front();
        EXPECT_FALSE(f.image().isNull());
        EXPECT_EQ(f.image().size(), QSize(160, 120));
        EXPECT_EQ(f.dateTime(), at(6000));
        QDir().mkpath(QStringLiteral(ENGINE_SCREENSHOT_DIR));
        f.image().save(QStringLiteral(ENGINE_SCREENSHOT_DIR "/preview-6s.png"));
    }
    // The play went on in order, the pictures no further than the clock.
    const auto seen = engine->Pictures();
    ASSERT_GE(seen.size(), 10u);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i].timeMs, seen[i - 1].timeMs) << "picture " << i;
        EXPECT_LE(seen[i].timeMs, seen[i].positionMs);
        EXPECT_LT(seen[i].timeMs, kArchiveStart + 5000) << "a preview shown as a picture";
    }
}

cHandClock hand;

class PlayByHand : public Previews
{
protected:
    void SetUp() override
    {
        steady = hand.Source();
        Previews::SetUp();
    }
};

TEST_F(PlayByHand, BackwardAndFastPlayLeaveNoPictureOut)
{
    // The generator puts a key frame every second and a chunk edge every three: each backward
    // case crosses key-frame groups, and all but the slowest a chunk edge. Backward play hands
    // back at most a dozen evenly spaced pictures of a group, so none lie more than three frames
    // apart; forward, every frame is shown when the clock moves a frame at a time. The clock moves
    // a frame's time of the recording at a step, once the play has caught up with it.
    const struct
    {
        int speed;
        double rate;
        int64_t from;
        int64_t to;
    } cases[] = {{-2, 0.5, 6200, 5800}, {-3, 1, 6400, 5700}, {-4, 2, 8300, 6800}, {-5, 8, 11500, 4500}, {5, 8, 500, 7500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        const bool forward = c.speed > 0;
        PausedAt(c.from);
        engine->ClearPictures();
        engine->SetSpeed(c.speed);
        const int64_t step = std::llround(double(kFrameMs) / c.rate);
        int64_t position = engine->Position();
        while (forward ? position < kArchiveStart + c.to : position > kArchiveStart + c.to) {
            hand.Advance(step);
            position = engine->Position();
            ASSERT_TRUE(engine->WaitForPictures([&](const auto& seen) {
                if (seen.empty())
                    return false;
                return forward ? seen.back().timeMs == frameAtOrBefore(position) : seen.back().timeMs <= position;
            })) << "no picture for " << position - kArchiveStart;
        }
        engine->SetSpeed(0);
        const auto seen = engine->Pictures();
        ASSERT_FALSE(seen.empty());
        EXPECT_LE(std::abs(seen.front().timeMs - (kArchiveStart + c.from)), 3 * kFrameMs);
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_LE(seen[i].timeMs, seen[i].positionMs) << "picture " << i << " before the clock reached it";
            if (i == 0)
                continue;
            const int64_t apart = forward ? seen[i].timeMs - seen[i - 1].timeMs : seen[i - 1].timeMs - seen[i].timeMs;
            EXPECT_GT(apart, 0) << "picture " << i << " goes the wrong way";
            EXPECT_LE(apart, (forward ? 1 : 3) * kFrameMs)
                << "pictures left out before " << seen[i].timeMs - kArchiveStart << " (shown at "
                << seen[i].positionMs - kArchiveStart << ")";
        }
    }
}

} // namespace
