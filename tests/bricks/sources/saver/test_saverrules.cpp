// The channel filter, the rounding of chunk ends and the progress figure.
#include "bricks/sources/saver/saverules.h"

#include <gtest/gtest.h>

using namespace VideoSaving;

TEST(SaverRules, ChannelFilterKeepsTheCameraItsCompanionSoundAndServiceChannels)
{
    struct Case
    {
        uint32_t camera;
        uint32_t channel;
        bool passes;
    };
    // A camera's companion is its number plus 128: 3 brings 131 and 15 brings 143, but not a
    // neighbour's 132 or 142. For camera 130 the sum is 258, which must not wrap in eight bits to
    // channel 2.
    const Case cases[] = {
        {3, 3, true},    {3, 131, true},  {3, 16, true},    {3, 17, true},   {3, 144, true},
        {3, 145, true},  {3, 250, true},  {3, 253, true},   {3, 255, true},  {3, 4, false},
        {3, 132, false}, {3, 0, false},   {3, 128, false},  {3, 18, false},  {3, 146, false},
        {3, 249, false}, {3, 192, false}, {0, 0, true},     {0, 128, true},  {0, 1, false},
        {15, 143, true}, {15, 15, true},  {15, 142, false}, {16, 144, true}, {130, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channelPasses(c.channel, c.camera), c.passes)
            << "camera " << c.camera << ", channel " << c.channel;
    // Channels above 127 have no companion within the 256 channels.
    for (uint32_t c = 0; c < 256; ++c)
        EXPECT_EQ(channelPasses(c, 200), c == 200 || c == 16 || c == 17 || c == 144 || c == 145 || c >= 250)
            << c;
}

TEST(SaverRules, ChunkEndsAreRoundedToWholeSeconds)
{
    struct Case
    {
        // Milliseconds, so a whole second is a multiple of 1000.
        uint64_t start, finish, end;
    };
    // Half a second rounds up: 10499 falls back to 10000, 10500 goes on to 11000.
    const Case cases[] = {
        {10000, 12970, 13000}, {10000, 13000, 13000}, {10000, 10499, 10000}, {10000, 10500, 11000},
        {10000, 10000, 10000}, {10000, 9000, 10000}, // a finish before the start: an empty chunk
    };
    for (const Case& c : cases)
        EXPECT_EQ(chunkEnd(c.start, c.finish), c.end) << c.start << " .. " << c.finish;
}

TEST(SaverRules, ProgressStaysWithinTheRangeAndNeverDividesByZero)
{
    struct Case
    {
        uint64_t time, start, end;
        int32_t percent;
    };
    // The share is cut, not rounded: 4999 is 3999 of 4000, or 99.975, and gives 99, so 100 waits
    // for the end itself. An empty or reversed range counts as finished even when the time lies
    // before its start, as 7 does before 9. In the last row, elapsed time multiplied by 100 in 64
    // bits would wrap.
    const Case cases[] = {
        {1000, 1000, 5000, 0},
        {3000, 1000, 5000, 50},
        {4999, 1000, 5000, 99},
        {5000, 1000, 5000, 100},
        {9000, 1000, 5000, 100},
        {500, 1000, 5000, 0}, // a chunk begun before the start
        {1000, 1000, 1000, 100},
        {0, 0, 0, 100},
        {7, 9, 3, 100},                          // empty and reversed ranges
        {~uint64_t(0) - 1, 0, ~uint64_t(0), 99}, // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressPercent(c.time, c.start, c.end), c.percent)
            << c.time << " in " << c.start << ".." << c.end;
}
