#pragma once

#include "viewer/engine/enginebricks.h"

// The end of one channel's chain in brickdump: hands every block and notification that reaches it,
// and every command of a brick it owns, to its handler, in the chain's thread, with the channel it
// serves. The engine's own tap.
using cDumpSink = cEngineTap;

// Stands as the owner of a brick in brickdump: hands every command the owned brick sends up to its
// handler, in the brick's thread.
using cDumpOwner = cEngineOwner;
