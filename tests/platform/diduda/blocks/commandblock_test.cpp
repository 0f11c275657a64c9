// Command blocks: shared payload, visited list.
#include "platform/diduda/commandblock.h"
#include "platform/diduda/fourcc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TCmd
{
    uint64_t time = 0;
    uint32_t mode = 1;
};

using cCmdBlock = cCommandBlock<TCmd, FOURCC("CRq3")>;

CBrick* fakeBrick(int i)
{
    // Distinct, non-null addresses 16 bytes apart, used only as identities. No brick lives there,
    // so they must never be dereferenced.
    return reinterpret_cast<CBrick*>(uintptr_t(0x1000 + 16 * i));
}

TEST(CommandBlock, WriteIsSeenByEveryHolder)
{
    cCmdBlock a;
    cCmdBlock b = a;
    // Unlike a data block, a shared command block is not copied before a write, so b sees the new
    // time through the common node.
    a.GetWritableRecord()->time = 1234;
    EXPECT_EQ(a.GetNode(), b.GetNode());
    EXPECT_EQ(b.GetRecord()->time, 1234u);
}

TEST(CommandBlock, SizeIsWhatTheCallerGives)
{
    const uint8_t one = 0;
    cCommandBlock<uint8_t, FOURCC("Kill")> kill(&one);
    EXPECT_EQ(kill.GetSize(), 1u);
    // The size may exceed the record, leaving room for trailing data: here three items of 56
    // bytes.
    cCmdBlock wide(nullptr, sizeof(TCmd) + 56 * 3);
    EXPECT_EQ(wide.GetSize(), sizeof(TCmd) + 56 * 3);
}

TEST(CommandBlock, MarkVisitedFirstTimeOnly)
{
    cCmdBlock c;
    cMemBlock seenElsewhere = c; // the same node reached along another connection
    EXPECT_TRUE(c.markVisited(fakeBrick(1)));
    // The visited list belongs to the node, so a brick marked through one holder counts as visited
    // through the other.
    EXPECT_FALSE(markVisited(seenElsewhere, fakeBrick(1)));
    EXPECT_TRUE(markVisited(seenElsewhere, fakeBrick(2)));
}

TEST(CommandBlock, VisitedListGrowsByTen)
{
    cCmdBlock c;
    auto* node = dynamic_cast<cCommandNode*>(c.GetNode());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->VisitedCapacity(), 10);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(c.markVisited(fakeBrick(i)));
    EXPECT_EQ(node->VisitedCapacity(), 10);
    EXPECT_TRUE(c.markVisited(fakeBrick(10))); // the eleventh
    EXPECT_EQ(node->VisitedCapacity(), 20);
    EXPECT_EQ(node->VisitedCount(), 11);
    // A repeated mark adds no entry, so the count stays 11 and the next loop brings it to 25,
    // which needs the third step of ten.
    for (int i = 0; i <= 10; ++i) // every earlier entry survived the growth
        EXPECT_FALSE(c.markVisited(fakeBrick(i))) << i;
    for (int i = 11; i < 25; ++i)
        ASSERT_TRUE(c.markVisited(fakeBrick(i)));
    EXPECT_EQ(node->VisitedCapacity(), 30);
}

TEST(CommandBlock, DataBlockHasNoVisitedListAndCountsAsFirstVisit)
{
    cMemBlock empty;
    // An empty block has nowhere to remember the brick, so the same one counts as new both times.
    EXPECT_TRUE(markVisited(empty, fakeBrick(1)));
    EXPECT_TRUE(markVisited(empty, fakeBrick(1)));
}

} // namespace
