/*
 * Marks symbols that stay exported when a library hides its symbols.
 */
#pragma once

#define OVFRONT_EXPORT __attribute__((visibility("default")))
