/*
 * Keeps the play position as a base plus the steady time passed since mBaseWall, multiplied by the
 * rate. Changes of speed, seeks and holds set a new base or wall time, so earlier time is not
 * counted twice. A hold freezes the position until the awaited targets arrive or it times out;
 * live play reads UTC instead.
 */
#include "viewer/engine/masterclock.h"

#include <QDateTime>

#include <chrono>
#include <cmath>

cMasterClock::cMasterClock(TimeSource steady, TimeSource utc) : mSteady(std::move(steady)), mUtc(std::move(utc))
{
    if (!mSteady)
        mSteady = [] {
            using namespace std::chrono;
            return int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
    if (!mUtc)
        mUtc = [] { return int64_t(QDateTime::currentMSecsSinceEpoch()); };
    mBaseWall = Now();
}

bool cMasterClock::RateOf(int speed, double& rate)
{
    const int magnitude = std::abs(speed);
    const double sign = speed < 0 ? -1.0 : 1.0;
    // The sign gives the direction: -2 plays backward at half speed, while 0, 1 and -1 all stand
    // still.
    switch (magnitude) {
    case 0:
    case 1: rate = 0.0; return true;
    case 2: rate = 0.5 * sign; return true;
    case 3: rate = 1.0 * sign; return true;
    case 4: rate = 2.0 * sign; return true;
    case 5: rate = kMaxRate * sign; return true;
    case 6:
        if (speed != kLive)
            return false;
        rate = 1.0;
        return true;
    default: return false;
    }
}

bool cMasterClock::IsValidSpeed(int speed)
{
    double rate = 0.0;
    return RateOf(speed, rate);
}

int64_t cMasterClock::Now() const
{
    return mSteady();
}

bool cMasterClock::SetSpeed(int speed)
{
    double rate = 0.0;
    if (!RateOf(speed, rate))
        return false;
    // Fix the position reached so far as the new base.
    const int64_t position = Position();
    // The speed and rate change only after Position was read, since it works with the old ones.
    mSpeed = speed;
    mRate = rate;
    // A pause keeps the last direction.
    if (speed != kPause && speed != kLive)
        mForward = speed > 0;
    else if (speed == kLive)
        mForward = true;
    if (speed != kLive)
        mBase = position;
    mBaseWall = Now();
    return true;
}

int64_t cMasterClock::Position()
{
    if (mSpeed == kLive)
        return mUtc();
    CheckHold();
    if (mPending > 0 || mRate == 0.0)
        return mBase;
    const int64_t elapsed = Now() - mBaseWall;
    // From base 10000, 500 ms at rate 2.0 give 11000, and at -0.5 give 9750.
    return mBase + int64_t(std::llround(double(elapsed) * mRate));
}

double cMasterClock::Rate()
{
    CheckHold();
    if (mPending > 0 && mSpeed != kLive)
        return 0.0;
    return mRate;
}

void cMasterClock::Seek(int64_t positionMs, int targets)
{
    mBase = positionMs;
    mHasPosition = true;
    mBaseWall = Now();
    // Clearing the count makes Hold start a fresh hold with its own timeout instead of adding to
    // the previous seek's targets.
    mPending = 0;
    Hold(targets);
}

void cMasterClock::Rebase(int64_t positionMs)
{
    mBase = positionMs;
    mHasPosition = true;
    mBaseWall = Now();
}

void cMasterClock::Hold(int targets)
{
    if (targets <= 0)
        return;
    // A further hold only adds to the count; the timeout still runs from the first.
    if (mPending == 0) {
        // The position stops where it is now.
        mBase = Position();
        mHoldSince = Now();
    }
    mPending += targets;
}

void cMasterClock::TargetArrived()
{
    // Targets arriving after a timeout has released the hold are ignored.
    if (mPending <= 0)
        return;
    if (--mPending == 0)
        Release();
}

bool cMasterClock::Held()
{
    CheckHold();
    return mPending > 0;
}

void cMasterClock::Release()
{
    mPending = 0;
    // The position moves on from where it was held.
    mBaseWall = Now();
}

void cMasterClock::CheckHold()
{
    // The timeout is noticed only when the clock is asked, and the position then goes on from the
    // held one without a jump.
    if (mPending > 0 && Now() - mHoldSince >= kHoldTimeoutMs)
        Release();
}
