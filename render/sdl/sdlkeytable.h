#pragma once

#include "render/drawengine_export.h"

#include <SDL_keycode.h>

// The Qt key of an SDL key symbol; 0 for a key the table does not hold.
DRAWENGINE_EXPORT int qtKeyOfSDLKey(SDL_Keycode key);
// How many keys the table holds.
DRAWENGINE_EXPORT int sdlKeyTableSize();
