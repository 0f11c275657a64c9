/*
 * Gives marked classes and functions default visibility, so other binaries can link to them.
 */
#pragma once

#define INTAKE_EXPORT __attribute__((visibility("default")))
