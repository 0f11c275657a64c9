#pragma once

#include "tools/brickdump/player.h"

// --decode: behind each video and sound stream, the decoder plug-in for the channel's codec, fed
// the way the engine feeds it (stream tags as "TagD" blocks) and followed by a relay that gives
// the tags their stream kind back, so that the lines print as without decoding. A channel without
// a decoder keeps the stream's own output.
cDumpPlayer::AttachHandler decodeAttach();
