// Keeps the fuzz tree honest: a target with no project code, so the fuzz build and runner are
// exercised even before any parser has a target of its own.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    volatile size_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum = sum + data[i];
    return 0;
}
