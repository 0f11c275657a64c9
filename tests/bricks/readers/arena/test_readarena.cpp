// The index reader's read buffers: reads one behind the other in memory, and no bytes a sent
// block still shows are ever written again.
#include "readers/file/readarena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRead = 1000;

// Fills the next room with `value` and cuts a block of n bytes from it.
cRawDataBlock readInto(cReadArena& arena, uint8_t value, uint32_t n = kRead)
{
    std::memset(arena.Room(), value, n);
    return arena.Cut(n);
}

bool allOf(const cRawDataBlock& block, uint8_t value)
{
    for (uint32_t i = 0; i < block.GetSize(); ++i)
        if (block.GetBytes()[i] != value)
            return false;
    return true;
}

TEST(ReadArena, ReadsOfOneBufferFollowEachOtherInMemory)
{
    cReadArena arena(kRead);
    const cRawDataBlock a = readInto(arena, 1);
    const cRawDataBlock b = readInto(arena, 2, 300); // a short read
    const cRawDataBlock c = readInto(arena, 3);
    EXPECT_EQ(b.GetBytes(), a.GetBytes() + kRead);
    EXPECT_EQ(c.GetBytes(), b.GetBytes() + 300);
    EXPECT_EQ(a.GetSize(), kRead);
    EXPECT_EQ(b.GetSize(), 300u);
    EXPECT_EQ(b.GetType(), mk::kRawData);
}

TEST(ReadArena, BytesStillShownAreNeverOverwritten)
{
    cReadArena arena(kRead);
    // Every buffer's first block is kept; the rest are dropped at once. Many buffers' worth of
    // reads must leave each kept block as it was read.
    std::vector<std::pair<cRawDataBlock, uint8_t>> kept;
    for (int i = 0; i < int(cReadArena::kReadsPerBuffer) * 10; ++i) {
        const auto value = uint8_t(i);
        cRawDataBlock block = readInto(arena, value);
        if (i % int(cReadArena::kReadsPerBuffer) == 0)
            kept.emplace_back(std::move(block), value);
    }
    for (const auto& [block, value] : kept)
        EXPECT_TRUE(allOf(block, value)) << int(value);
}

TEST(ReadArena, AWriterGetsItsOwnCopy)
{
    cReadArena arena(kRead);
    const cRawDataBlock a = readInto(arena, 7);
    const cRawDataBlock b = readInto(arena, 8);
    cRawDataBlock writer(a);
    writer.GetWritableBytes()[kRead - 1] = 9;
    EXPECT_TRUE(allOf(a, 7));
    EXPECT_TRUE(allOf(b, 8));
    EXPECT_EQ(writer.GetWritableBytes()[kRead - 1], 9);
}

TEST(ReadArena, ABufferNothingShowsIsUsedAgain)
{
    cReadArena arena(kRead);
    const uint8_t* first = nullptr;
    for (uint32_t i = 0; i < cReadArena::kReadsPerBuffer; ++i) {
        const cRawDataBlock block = readInto(arena, 1);
        if (i == 0)
            first = block.GetBytes();
    }
    // The buffer is full and nothing shows its bytes any more: reads start over in it.
    const cRawDataBlock again = readInto(arena, 3);
    EXPECT_EQ(again.GetBytes(), first);
}

} // namespace
