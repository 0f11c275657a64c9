#pragma once

#include <QString>

#include <cstdint>

// A recording of one camera at 10 frames a second (20 to 50 kB a frame), IMA ADPCM sound and a text
// a second, in 3-second chunks, written straight to `path` until it holds about `bytes`. The frames
// are noise (from `seed`, by default the start time): the benchmarks play them without decoding.
// Returns the time after its last chunk.
uint32_t writeSynthArchive(const QString& path, int64_t bytes, uint32_t startSeconds);
uint32_t writeSynthArchive(const QString& path, int64_t bytes, uint32_t startSeconds, uint32_t seed);
