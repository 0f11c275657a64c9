#pragma once

// Two tiny plug-ins built from one source (libovtestbricka.so, libovtestbrickb.so) for the
// loader, pool and brickdump tests. Both accept input format "tstx" with input kind "RDat"; each
// also accepts its own format ("tsta" or "tstb"), and B the PCM decoder's words. The brick answers IsKnownOutput for format
// "plug" with kind "A   " or "B   ", so a test can tell which plug-in made it.

#include "platform/diduda/memblock.h"
#include "platform/diduda/fourcc.h"

#include <cstddef>
#include <cstdint>

struct TTestRecord
{
    uint32_t value = 0;
};

inline constexpr uint32_t kTestBlockKind = FOURCC("tst1");

using ovtestMakeBlockProc = void (*)(cMemBlock* out, uint32_t extra);
using ovtestFreeNodesProc = size_t (*)();
using ovtestDropBlockProc = void (*)(cMemBlock* block);
