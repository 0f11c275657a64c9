/*
 * Keeps a marked symbol exported when its library hides symbols by default.
 */
#pragma once

#define GANTRY_EXPORT __attribute__((visibility("default")))
