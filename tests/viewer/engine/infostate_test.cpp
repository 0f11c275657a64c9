#include "viewer/engine/infostate.h"

#include <gtest/gtest.h>

namespace {

QDateTime utc(int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

TEST(InfoState, SentOnlyWhenSomethingChanged)
{
    cInfoState state;
    ChannelInfo sent;
    EXPECT_FALSE(state.TakeChanged(sent)); // nothing known yet

    state.SetRange(1000, 9000); // the chain's range, no notification yet
    state.SetStatus(3);
    ASSERT_TRUE(state.TakeChanged(sent));
    EXPECT_EQ(sent.timeRange.first, utc(1000));
    EXPECT_EQ(sent.timeRange.second, utc(9000));
    EXPECT_EQ(sent.status, 3);
    EXPECT_FALSE(state.TakeChanged(sent));

    state.SetSourceTime(1040);
    ASSERT_TRUE(state.TakeChanged(sent));
    EXPECT_EQ(sent.sourceTime, utc(1040));
    state.SetSourceTime(1040);
    EXPECT_FALSE(state.TakeChanged(sent));

    // What the notifications report wins over the chain's own range, and the rest of it is kept.
    ChannelInfo reported;
    reported.timeZone = QStringLiteral("UTC+3");
    reported.frameRate = 0.025;
    reported.timeRange = {utc(500), utc(9500)};
    state.SetReported(reported);
    ASSERT_TRUE(state.TakeChanged(sent));
    EXPECT_EQ(sent.timeZone, QStringLiteral("UTC+3"));
    EXPECT_DOUBLE_EQ(sent.frameRate, 0.025);
    EXPECT_EQ(sent.timeRange.first, utc(500));
    EXPECT_EQ(sent.sourceTime, utc(1040));
    EXPECT_EQ(sent.status, 3);

    state.SetStatus(0);
    ASSERT_TRUE(state.TakeChanged(sent));
    EXPECT_EQ(sent.status, 0);
}

} // namespace
