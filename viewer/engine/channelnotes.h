#pragma once

#include "platform/intake/channelinfo.h"
#include "platform/intake/vrcevent.h"
#include "platform/intake/vrcmessage.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

class cMemBlock;

// What the notifications that reach the end of a channel's chain mean to the engine channels.
// Pure functions: the controller calls them in the chain's thread under its own lock.
namespace channelnotes {

// The mark of an event pair: on screen now, or an entry of the window's event list.
inline constexpr int kEventOnScreen = 0;
inline constexpr int kEventListed = 1;

// Bounds on what a chain may hand over: a list beyond them is refused whole.
inline constexpr qsizetype kMaxEvents = 65536;
inline constexpr qsizetype kMaxEventBytes = 16 * 1024 * 1024;

// A message ("NMsg") as the channel shows it, withdrawals included; false for any other block.
bool Message(const cMemBlock& block, VRCMessage& message);
// The events of an event list ("Evt " or "Evt2"); false for any other block or an empty list.
// An archive's lists are whole recordings' events: they come marked kEventListed.
bool Events(const cMemBlock& block, VRCEventList& events);
// Folds a notification into what the information channel shows (time range, zone rule, frame
// rate, captions, ...); true when something changed. A stream's finish tag ("Tag "/"TagD") brings
// the chunk's bit rate, a decoded picture ("VRaw") its pixel aspect.
bool UpdateInfo(const cMemBlock& block, ChannelInfo& info);

// The listed events the play position passed on its way from `from` to `to` (either direction;
// the end reached included, the start left out), marked to be shown on screen.
VRCEventList EventsPassed(const VRCEventList& listed, const QDateTime& from, const QDateTime& to);

// A time in ms since 1970 (UTC) as the channels carry it; null beyond the year 9999.
QDateTime TimeOf(uint64_t ms);

} // namespace channelnotes
