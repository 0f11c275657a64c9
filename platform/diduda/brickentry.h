#pragma once

#include "platform/diduda/brickconfig.h"

class CBrick;

// Every brick plug-in exports one plain function:
//
//     OV_BRICK_ENTRY CBrick* CreateBrick(TBrickConfig* config);
//
// It returns a created brick (CBrick::Create already called) when the configuration's words are
// the plug-in's own, else null without building anything. Plug-ins are built with hidden
// visibility, so the entry must be exported explicitly.
#define OV_BRICK_ENTRY extern "C" __attribute__((visibility("default")))

using CreateBrickProc = CBrick* (*)(TBrickConfig*);

inline constexpr const char* kCreateBrickSymbol = "CreateBrick";
