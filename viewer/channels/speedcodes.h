#pragma once

// Playback speed codes: the sign gives the direction (positive forward).
namespace SpeedCode {

enum : int
{
    Pause = 0,
    StepForward = 1,   // next frame, frame by frame
    StepBackward = -1, // previous frame
    Half = 2,
    Normal = 3,
    Double = 4,
    Fastest = 5,
    Online = 6,        // live
    None = 7,          // no operation (a source's status only)
};

// Forward or backward at 1/2x to MAX.
constexpr bool isPlaying(int speed)
{
    return (speed >= Half && speed <= Fastest) || (speed >= -Fastest && speed <= -Half);
}
constexpr bool isRight(int speed)
{
    return speed >= Half && speed <= Fastest;
}
constexpr bool isLeft(int speed)
{
    return speed >= -Fastest && speed <= -Half;
}
// Stopped or stepping frame by frame.
constexpr bool isPaused(int speed)
{
    return speed >= StepBackward && speed <= StepForward;
}

} // namespace SpeedCode
