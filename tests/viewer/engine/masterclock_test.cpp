/*
 * Checks how the master clock turns elapsed time into a play position, without any real waiting.
 * The clock reads a steady and a wall-clock time through two functions, and the tests move the
 * numbers behind them. Recorded play advances from a base position by steady time multiplied by
 * the speed's rate, while live play takes the wall clock as it is. Seeks and holds can freeze the
 * position until the awaited targets arrive or a time limit passes.
 */
#include "viewer/engine/masterclock.h"

#include <gtest/gtest.h>

namespace {

// A clock driven by hand: the test moves both time sources.
struct ClockFixture
{
    int64_t steady = 1'000'000;
    int64_t utc = 1'700'000'000'000;
    // Both functions capture this, so a fixture must stay where it was made. The two times are
    // declared before the clock and are therefore set by the time its constructor runs.
    cMasterClock clock{[this] { return steady; }, [this] { return utc; }};
};

// Far from the fixture's wall time, so a position taken from the wrong time source cannot pass for
// the right one.
constexpr int64_t kStart = 1'600'000'000'000;

TEST(MasterClock, EverySpeedCodeMovesThePositionAtItsRate)
{
    struct Case
    {
        int speed;
        int64_t after1000; // position change after 1000 ms of wall time
        bool forward;
    };
    // Codes 1 and -1 stand still like 0 but differ in direction. For the others the rate is the
    // movement divided by 1000 ms: -500 for code -2 gives -0.5.
    const Case cases[] = {
        {0, 0, true},      {1, 0, true},     {-1, 0, false},   {2, 500, true},  {-2, -500, false},
        {3, 1000, true},   {-3, -1000, false}, {4, 2000, true}, {-4, -2000, false},
        {5, 8000, true},   {-5, -8000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        ClockFixture f;
        f.clock.Seek(kStart, 0);
        ASSERT_TRUE(f.clock.SetSpeed(c.speed));
        EXPECT_EQ(f.clock.Speed(), c.speed);
        EXPECT_EQ(f.clock.Forward(), c.forward);
        f.steady += 1000;
        EXPECT_EQ(f.clock.Position(), kStart + c.after1000);
        EXPECT_DOUBLE_EQ(f.clock.Rate(), double(c.after1000) / 1000.0);
        EXPECT_EQ(cMasterClock::IsPausedSpeed(c.speed), c.after1000 == 0);
    }
}

TEST(MasterClock, UnknownSpeedCodesChangeNothing)
{
    for (int speed : {7, -6, 100, -100}) {
        ClockFixture f;
        f.clock.Seek(kStart, 0);
        f.clock.SetSpeed(3);
        EXPECT_FALSE(f.clock.SetSpeed(speed));
        EXPECT_EQ(f.clock.Speed(), 3);
        f.steady += 100;
        EXPECT_EQ(f.clock.Position(), kStart + 100);
    }
}

TEST(MasterClock, ASpeedChangeCarriesOnFromThePositionReached)
{
    ClockFixture f;
    f.clock.Seek(kStart, 0);
    f.clock.SetSpeed(4);
    f.steady += 500; // +1000
    // The stretch already played has to be settled at the old rate. If all 1500 ms were counted at
    // -0.5, the position would be 750 ms before the start instead of 500 after it.
    f.clock.SetSpeed(-2);
    f.steady += 1000; // -500
    EXPECT_EQ(f.clock.Position(), kStart + 500);
    f.clock.SetSpeed(0);
    f.steady += 5000;
    EXPECT_EQ(f.clock.Position(), kStart + 500);
    // A direction kept through pause and steps.
    EXPECT_FALSE(f.clock.Forward());
}

TEST(MasterClock, LiveFollowsTheWallClockAndLeavesFromThere)
{
    ClockFixture f;
    EXPECT_FALSE(f.clock.HasPosition());
    ASSERT_TRUE(f.clock.SetSpeed(cMasterClock::kLive));
    EXPECT_TRUE(f.clock.HasPosition());
    EXPECT_EQ(f.clock.Position(), f.utc);
    f.utc += 1234;
    f.steady += 99; // the steady clock does not matter live
    EXPECT_EQ(f.clock.Position(), f.utc);
    EXPECT_DOUBLE_EQ(f.clock.Rate(), 1.0);
    const int64_t left = f.utc;
    // Leaving live play takes over the wall-clock position of that moment, after which the wall
    // clock no longer moves it.
    f.clock.SetSpeed(0);
    f.utc += 1000;
    EXPECT_EQ(f.clock.Position(), left);
}

TEST(MasterClock, ASeekHoldsUntilEveryTargetArrived)
{
    ClockFixture f;
    f.clock.SetSpeed(3);
    // The second argument is the number of arrivals to wait for; 0 means no hold at all.
    f.clock.Seek(kStart, 2);
    f.steady += 300;
    EXPECT_TRUE(f.clock.Held());
    EXPECT_EQ(f.clock.Position(), kStart);
    EXPECT_DOUBLE_EQ(f.clock.Rate(), 0.0);
    f.clock.TargetArrived();
    f.steady += 300;
    EXPECT_EQ(f.clock.Position(), kStart);
    f.clock.TargetArrived();
    EXPECT_FALSE(f.clock.Held());
    // It runs on from the release, not from the seek.
    f.steady += 250;
    // The 600 ms spent waiting are dropped. Counted from the seek, the position would be 850 ms
    // on.
    EXPECT_EQ(f.clock.Position(), kStart + 250);
    // Surplus arrivals change nothing.
    f.clock.TargetArrived();
    EXPECT_EQ(f.clock.Position(), kStart + 250);
}

TEST(MasterClock, AHoldEndsAfterItsTimeOut)
{
    ClockFixture f;
    f.clock.SetSpeed(3);
    f.clock.Seek(kStart, 1);
    f.steady += cMasterClock::kHoldTimeoutMs - 1;
    EXPECT_TRUE(f.clock.Held());
    EXPECT_EQ(f.clock.Position(), kStart);
    // The limit itself already ends the hold: one millisecond earlier the clock still stood.
    f.steady += 1;
    EXPECT_FALSE(f.clock.Held());
    f.steady += 40;
    EXPECT_EQ(f.clock.Position(), kStart + 40);
}

TEST(MasterClock, AHoldDuringPlayStopsWhereTheClockIs)
{
    ClockFixture f;
    f.clock.Seek(kStart, 0);
    f.clock.SetSpeed(3);
    f.steady += 700;
    // Unlike a seek, this keeps the position reached, 700 ms, and leaves out the 500 ms of
    // waiting, so 10 ms after the release it is at 710.
    f.clock.Hold(1); // a source joins
    f.steady += 500;
    EXPECT_EQ(f.clock.Position(), kStart + 700);
    f.clock.TargetArrived();
    f.steady += 10;
    EXPECT_EQ(f.clock.Position(), kStart + 710);
}

TEST(MasterClock, SeeksAndStepsReBase)
{
    ClockFixture f;
    f.clock.SetSpeed(3);
    f.clock.Seek(kStart, 0);
    f.steady += 100;
    f.clock.Seek(kStart - 5000, 0); // back in time, no targets: no hold
    EXPECT_FALSE(f.clock.Held());
    EXPECT_EQ(f.clock.Position(), kStart - 5000);
    f.steady += 100;
    EXPECT_EQ(f.clock.Position(), kStart - 4900);
    f.clock.SetSpeed(1);
    // Rebase moves the position under a standing speed code, and the second that follows adds
    // nothing to it.
    f.clock.Rebase(kStart + 40);
    f.steady += 1000;
    EXPECT_EQ(f.clock.Position(), kStart + 40);
}

} // namespace
