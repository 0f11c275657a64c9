#pragma once

#include "platform/intake/channelinfo.h"
#include "platform/intake/vrcevent.h"
#include "platform/intake/vrcmessage.h"

class cMemBlock;

// What the notifications that reach the end of a channel's chain mean to the engine channels.
// Pure functions: the controller calls them in the chain's thread under its own lock.
namespace channelnotes {

// A message ("NMsg") as the channel shows it, withdrawals included; false for any other block.
bool Message(const cMemBlock& block, VRCMessage& message);
// The events of an event list ("Evt " or "Evt2"); false for any other block or an empty list.
bool Events(const cMemBlock& block, VRCEventList& events);
// Folds a notification into what the information channel shows (time range, zone rule, frame
// rate, captions, ...); true when something changed.
bool UpdateInfo(const cMemBlock& block, ChannelInfo& info);

} // namespace channelnotes
