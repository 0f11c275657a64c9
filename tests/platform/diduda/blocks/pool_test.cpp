// The free-node pool of a data-block instantiation: best fit, sizes by latest use, threads, and
// nodes returning to the pool of the plug-in that made them.
#include "platform/diduda/structblock.h"
#include "platform/diduda/fourcc.h"
#include "tests/platform/gantry/plugins/testplugin.h"

#include <gtest/gtest.h>

#include <QLibrary>

#include <thread>
#include <vector>

namespace {

// Each case uses an instantiation of its own, so it starts with an empty pool.
template <uint32_t K> struct Pool
{
    using Block = cRawBlock<K>;
    static Block make(uint32_t n) { return Block(nullptr, int(n)); }
    static std::vector<uint32_t> sizes() { return Block::node::FreeNodeSizes(); }
};

struct BestFitCase
{
    uint32_t request;
    int expected; // index into the released nodes {100, 60a, 60b}; -1: fresh memory
};

template <uint32_t K> void runBestFit(const BestFitCase& c)
{
    using P = Pool<K>;
    cMemBlock::node* released[3];
    {
        auto n100 = P::make(100), n60a = P::make(60), n60b = P::make(60);
        released[0] = n100.GetNode();
        released[1] = n60a.GetNode();
        released[2] = n60b.GetNode();
        n100.Release();
        n60a.Release();
        n60b.Release();
        ASSERT_EQ(P::sizes(), (std::vector<uint32_t>{100, 60, 60}));
    }
    auto taken = P::make(c.request);
    if (c.expected < 0) {
        for (auto* r : released)
            EXPECT_NE(taken.GetNode(), r);
        EXPECT_EQ(P::sizes().size(), 3u);
    } else {
        EXPECT_EQ(taken.GetNode(), released[c.expected]) << "request " << c.request;
        EXPECT_EQ(P::sizes().size(), 2u);
    }
    EXPECT_EQ(taken.GetSize(), c.request);
}

TEST(BlockPool, BestFitTakesTheFirstReleasedOfTheSmallestFittingSize)
{
    runBestFit<FOURCC("bf01")>({60, 1});   // exact size: the 60-byte node released first
    runBestFit<FOURCC("bf02")>({50, 1});   // a later node of equal size does not replace it
    runBestFit<FOURCC("bf03")>({120, -1}); // nothing fits: fresh memory
    runBestFit<FOURCC("bf04")>({100, 0});
    runBestFit<FOURCC("bf05")>({61, 0});
}

TEST(BlockPool, ReusedNodeIsKnownByItsLatestSize)
{
    using P = Pool<FOURCC("bf10")>;
    auto big = P::make(100);
    auto* node = big.GetNode();
    big.Release();
    auto reused = P::make(60);
    ASSERT_EQ(reused.GetNode(), node);
    reused.Release();
    EXPECT_EQ(P::sizes(), std::vector<uint32_t>{60});
    auto bigger = P::make(80); // the node's memory could hold it, but the pool knows it as 60
    EXPECT_NE(bigger.GetNode(), node);
}

TEST(BlockPool, CopyBeforeWriteTakesItsNodeFromThePool)
{
    using P = Pool<FOURCC("bf11")>;
    auto a = P::make(16);
    auto b = a;
    auto spare = P::make(16);
    auto* spareNode = spare.GetNode();
    spare.Release();
    b.GetWritableBytes()[0] = 1;
    EXPECT_EQ(b.GetNode(), spareNode);
}

TEST(BlockPool, FreeListIsBounded)
{
    using P = Pool<FOURCC("bf12")>;
    std::vector<typename P::Block> many;
    for (size_t i = 0; i < chainlist::kMaxFree + 10; ++i)
        many.push_back(P::make(uint32_t(i)));
    many.clear();
    EXPECT_EQ(P::sizes().size(), chainlist::kMaxFree);
}

// Chunk-sized nodes are not all kept: a long play would otherwise leave one behind for each size
// its chunks wandered through.
TEST(BlockPool, FreeBytesAreBounded)
{
    using P = Pool<FOURCC("bf14")>;
    constexpr uint32_t kChunk = 1100000;
    std::vector<typename P::Block> many;
    for (uint32_t i = 0; i < 8; ++i)
        many.push_back(P::make(kChunk + i * 4096));
    many.clear();
    uint64_t kept = 0;
    for (uint32_t size : P::sizes())
        kept += size;
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, chainlist::kMaxFreeBytes);
    const size_t free = P::sizes().size();
    auto reused = P::make(kChunk); // what is kept is used again
    EXPECT_EQ(P::sizes().size(), free - 1);
}

TEST(BlockPool, SharedBlocksAcrossThreads)
{
    using Block = cStructBlock<uint64_t, FOURCC("bf13")>;
    const Block seed;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seed, t] {
            for (int i = 0; i < 5000; ++i) {
                Block mine(nullptr, (i + t) % 40);
                Block shared = seed;
                cMemBlock copy = mine;
                *Block(copy).GetWritableRecord() = uint64_t(i); // copy of a shared node
                *shared.GetWritableRecord() = uint64_t(i);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(seed.GetNode()->mRefs.load(), 1);
}

// Plug-ins are built with hidden visibility, so each has a pool of its own for the same
// instantiation; release is a virtual of the node, so a node always goes home.
TEST(BlockPool, NodeReturnsToThePoolOfThePluginThatMadeIt)
{
    QLibrary a(QStringLiteral(OV_TEST_PLUGIN_DIR "/libovtestbricka.so"));
    QLibrary b(QStringLiteral(OV_TEST_PLUGIN_DIR "/libovtestbrickb.so"));
    auto makeA = reinterpret_cast<ovtestMakeBlockProc>(a.resolve("ovtestMakeBlock"));
    auto freeA = reinterpret_cast<ovtestFreeNodesProc>(a.resolve("ovtestFreeNodes"));
    auto freeB = reinterpret_cast<ovtestFreeNodesProc>(b.resolve("ovtestFreeNodes"));
    auto dropB = reinterpret_cast<ovtestDropBlockProc>(b.resolve("ovtestDropBlock"));
    ASSERT_TRUE(makeA && freeA && freeB && dropB)
        << a.errorString().toStdString() << b.errorString().toStdString();

    const size_t beforeA = freeA(), beforeB = freeB();
    const size_t beforeHere = cStructBlock<TTestRecord, kTestBlockKind>::node::FreeNodeCount();
    cMemBlock block;
    makeA(&block, 32);
    ASSERT_EQ(block.GetSize(), sizeof(TTestRecord) + 32);
    dropB(&block); // the last reference goes in the other plug-in
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_EQ(freeA(), beforeA + 1);
    EXPECT_EQ(freeB(), beforeB);
    EXPECT_EQ((cStructBlock<TTestRecord, kTestBlockKind>::node::FreeNodeCount()), beforeHere);
}

} // namespace
