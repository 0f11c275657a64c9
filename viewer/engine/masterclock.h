#pragma once

#include <cstdint>
#include <functional>

// The one play position shared by every source. The position runs at the rate of the speed code
// from the moment of the last change (its base): position = base + (now - base moment) x rate.
// A seek or a start holds the position until the pictures it waits for have arrived, or for at
// most kHoldTimeoutMs, so one dead source cannot freeze the others. Live play follows the wall
// clock. Times come from sources handed in, so the clock can be driven by hand.
class cMasterClock
{
public:
    // Milliseconds: a steady clock for the rate, UTC since the epoch for live play.
    using TimeSource = std::function<int64_t()>;

    static constexpr int kPause = 0;
    static constexpr int kStep = 1;
    static constexpr int kLive = 6;
    static constexpr int kMaxCode = 5;
    // The rate of MAX, in either direction.
    static constexpr double kMaxRate = 8.0;
    static constexpr int64_t kHoldTimeoutMs = 1000;

    explicit cMasterClock(TimeSource steady = {}, TimeSource utc = {});

    // Position change per wall millisecond for a speed code: negative backward, 0 for pause and
    // single steps; 1 for live. False for a code that is none of -5..6.
    static bool RateOf(int speed, double& rate);
    static bool IsValidSpeed(int speed);
    // Pause and single steps.
    static bool IsPausedSpeed(int speed) { return speed >= -kStep && speed <= kStep; }

    // False (and nothing changes) for an unknown code. The position carries on from where it is.
    bool SetSpeed(int speed);
    int Speed() const { return mSpeed; }

    // Whether a position was ever set (by a seek or live play).
    bool HasPosition() const { return mHasPosition || mSpeed == kLive; }
    // The current position (ms since the epoch, UTC).
    int64_t Position();
    // The rate the position moves at now: 0 while paused or held.
    double Rate();
    // The direction of the speed code; pause and steps keep the last direction.
    bool Forward() const { return mForward; }

    // Jumps to a position and holds there until `targets` pictures have arrived (none: no hold).
    void Seek(int64_t positionMs, int targets);
    // Moves the position without a hold (a single step landed there).
    void Rebase(int64_t positionMs);
    // Holds at the current position for `targets` more pictures.
    void Hold(int targets);
    // One awaited picture arrived; the hold ends with the last one.
    void TargetArrived();
    bool Held();

private:
    int64_t Now() const;
    void Release();
    void CheckHold();

    TimeSource mSteady;
    TimeSource mUtc;
    int mSpeed = kPause;
    double mRate = 0.0;
    bool mForward = true;
    bool mHasPosition = false;
    int64_t mBase = 0;     // position at mBaseWall
    int64_t mBaseWall = 0; // steady time of the base
    int mPending = 0;      // pictures awaited by a hold
    int64_t mHoldSince = 0;
};
