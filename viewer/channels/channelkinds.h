#pragma once

#include "viewer/channels/dspcollector.h"

// Makes a display channel kind known to the engine bridge when the library is loaded: each kind's
// source file holds one of these.
struct ChannelKindRegistration
{
    ChannelKindRegistration(int kind, DspCollector::ChannelMaker maker)
    {
        DspCollector::setChannelMaker(kind, std::move(maker));
    }
};
