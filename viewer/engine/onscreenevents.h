#pragma once

#include "platform/intake/vrcevent.h"

#include <cstdint>
#include <map>

// The events an event channel shows on screen as the play passes them: the listed events of each
// of its archive channels, and where the clock stood at the last tick.
class cOnScreenEvents
{
public:
    // The archive channel's listed events (a later list of it replaces the earlier one).
    void SetListed(uint32_t archive, const VRCEventList& listed);
    // The clock jumped (a seek): nothing is passed on the way there.
    void Jumped() { mHavePosition = false; }
    // The listed events passed since the last tick, marked to be shown on screen.
    VRCEventList Passed(int64_t positionMs);

private:
    std::map<uint32_t, VRCEventList> mListed;
    bool mHavePosition = false;
    int64_t mPosition = 0;
};
