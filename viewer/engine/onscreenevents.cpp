/*
 * Reports the listed events that lie between two successive clock positions; the first call after
 * a jump only records where the clock stands.
 */
#include "viewer/engine/onscreenevents.h"

#include "viewer/engine/channelnotes.h"

#include <algorithm>

void cOnScreenEvents::SetListed(uint32_t archive, const VRCEventList& listed)
{
    mListed[archive] = listed;
}

VRCEventList cOnScreenEvents::Passed(int64_t positionMs)
{
    // A negative position would become a huge time in the unsigned casts below.
    const int64_t position = std::max<int64_t>(positionMs, 0);
    VRCEventList passed;
    if (mHavePosition && position != mPosition)
        for (const auto& [archive, listed] : mListed)
            passed += channelnotes::EventsPassed(listed, channelnotes::TimeOf(uint64_t(mPosition)),
                                                 channelnotes::TimeOf(uint64_t(position)));
    mHavePosition = true;
    mPosition = position;
    return passed;
}
