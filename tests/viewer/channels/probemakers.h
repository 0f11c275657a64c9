#pragma once

#include "tests/viewer/channels/probechannel.h"
#include "viewer/channels/dspcollector.h"

#include <array>

// While it lives, every kind the viewer shows is wrapped in a ProbeChannel; the makers in force
// before come back afterwards.
class ProbeMakers
{
public:
    ProbeMakers()
    {
        for (int kind = 1; kind <= 6; ++kind) {
            mSaved[size_t(kind)] = DspCollector::channelMaker(kind);
            DspCollector::setChannelMaker(kind, [](Channel* c) { return new ProbeChannel(c); });
        }
    }
    ~ProbeMakers()
    {
        for (int kind = 1; kind <= 6; ++kind)
            DspCollector::setChannelMaker(kind, mSaved[size_t(kind)]);
    }

private:
    std::array<DspCollector::ChannelMaker, 7> mSaved;
};
