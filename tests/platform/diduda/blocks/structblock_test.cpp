// Data blocks: payload filling, sharing and copy before write.
#include "platform/diduda/structblock.h"
#include "platform/diduda/fourcc.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>

namespace {

// The defaults are non-zero, so a record that was built can be told from memory that was merely
// zeroed. Two uint32_t fields make eight bytes, so the extra bytes of a block start at offset 8.
struct TPoint
{
    uint32_t x = 7;
    uint32_t y = 9;
};

struct TNamed // owns a resource, so it is always built and destroyed as a record
{
    uint32_t id = 3;
    QString name = QStringLiteral("default");
};

using cPointBlock = cStructBlock<TPoint, FOURCC("Pnt ")>;
using cNamedBlock = cStructBlock<TNamed, FOURCC("Nam ")>;
using cBytes = cRawBlock<FOURCC("RDat")>;

TEST(StructBlock, RecordSizedBlockWithoutSourceHoldsDefaults)
{
    cPointBlock b;
    EXPECT_EQ(b.GetType(), FOURCC("Pnt "));
    EXPECT_EQ(b.GetSize(), sizeof(TPoint));
    EXPECT_EQ(b.GetExtraSize(), 0);
    EXPECT_EQ(b.GetRecord()->x, 7u);
    EXPECT_EQ(b.GetRecord()->y, 9u);
}

TEST(StructBlock, SourceIsCopiedAndKindMayBeGivenAtRunTime)
{
    // Read as little-endian, the first eight bytes give x = 1 and y = 2. The last four are the
    // extra bytes.
    const unsigned char src[sizeof(TPoint) + 4] = {1, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    // The second argument counts only the bytes beyond the record, so 4 gives a size of 8 + 4 =
    // 12. The third replaces the kind named in the template.
    cPointBlock b(reinterpret_cast<const TPoint*>(src), 4, FOURCC("Oth "));
    EXPECT_EQ(b.GetType(), FOURCC("Oth "));
    EXPECT_EQ(b.GetSize(), sizeof(TPoint) + 4);
    EXPECT_EQ(b.GetExtraSize(), 4);
    EXPECT_EQ(b.GetRecord()->x, 1u);
    EXPECT_EQ(b.GetRecord()->y, 2u);
    EXPECT_EQ(std::memcmp(b.GetExtra(), src + 8, 4), 0);
}

TEST(StructBlock, RawByteBlockIsExactlyItsBytes)
{
    // Five bytes are given and the other eight are zero, so the comparison below also covers zeros
    // inside the payload.
    const unsigned char bytes[13] = {5, 0x05, 0xB5, 0xB5, 0xB5};
    cBytes b(bytes, 13);
    EXPECT_EQ(b.GetSize(), 13u);
    EXPECT_EQ(b.GetExtraSize(), 12); // one less than the byte count
    EXPECT_EQ(std::memcmp(b.GetBytes(), bytes, 13), 0);
    EXPECT_EQ(cBytes(nullptr, 0).GetSize(), 0u);
}

TEST(StructBlock, RecordAndSeparateExtraBytes)
{
    TPoint p{1, 2};
    const char tail[] = "tail";
    // The length 4 leaves out the terminating zero of the literal.
    cPointBlock b(p, tail, 4);
    EXPECT_EQ(b.GetSize(), sizeof(TPoint) + 4);
    EXPECT_EQ(b.GetRecord()->x, 1u);
    EXPECT_EQ(std::memcmp(b.GetExtra(), "tail", 4), 0);
}

TEST(StructBlock, WriterOfSharedNodeGetsPrivateCopy)
{
    cPointBlock a(nullptr, 8);
    // Fills all 16 bytes, record and extra, so x reads 0x11111111 and the extra bytes have a known
    // pattern to compare after the copy.
    std::memset(a.GetWritableBytes(), 0x11, a.GetSize());
    cPointBlock b = a;
    ASSERT_EQ(a.GetNode(), b.GetNode());
    EXPECT_EQ(a.GetNode()->mRefs.load(), 2);

    // Asking for the writable record is what separates the handles: b moves to a node of its own
    // before the write, and the shared count of 2 becomes 1 on either side.
    b.GetWritableRecord()->x = 42;

    EXPECT_NE(a.GetNode(), b.GetNode());
    EXPECT_EQ(a.GetNode()->mRefs.load(), 1);
    EXPECT_EQ(b.GetNode()->mRefs.load(), 1);
    EXPECT_EQ(b.GetType(), a.GetType());
    EXPECT_EQ(b.GetSize(), a.GetSize());
    EXPECT_EQ(a.GetRecord()->x, 0x11111111u); // the other handle still sees the old payload
    EXPECT_EQ(b.GetRecord()->x, 42u);
    EXPECT_EQ(std::memcmp(a.GetExtra(), b.GetExtra(), 8), 0); // extra bytes copied too
}

TEST(StructBlock, WriterHoldingOnlyReferenceMakesNoCopy)
{
    cPointBlock a;
    auto* before = a.GetNode();
    a.GetWritableRecord()->x = 1;
    EXPECT_EQ(a.GetNode(), before);
}

TEST(StructBlock, ViewOfBaseHandleAlsoCopiesBeforeWrite)
{
    cPointBlock a;
    // The base handle shares a's node. It knows nothing of TPoint, so its copy before write has to
    // work from what the node itself carries.
    cMemBlock received = a; // as a receiver holds it
    static_cast<TPoint*>(received.GetData())->x = 100;
    EXPECT_EQ(a.GetRecord()->x, 7u);
    EXPECT_EQ(cPointBlock(received).GetRecord()->x, 100u);
}

TEST(StructBlock, RecordsOwningResourcesSurviveCopiesAndClones)
{
    TNamed src;
    src.name = QStringLiteral("camera 1");
    cNamedBlock a(src, "abc", 3);
    cNamedBlock b = a;
    // Here b needs a node with a properly copied QString. A plain byte copy would leave two
    // records owning one string without the string's reference count knowing it.
    b.GetWritableRecord()->name = QStringLiteral("camera 2");
    EXPECT_EQ(a.GetRecord()->name, QStringLiteral("camera 1"));
    EXPECT_EQ(b.GetRecord()->name, QStringLiteral("camera 2"));
    EXPECT_EQ(std::memcmp(b.GetExtra(), "abc", 3), 0);
    cNamedBlock defaults(nullptr, 5); // another size, but a record that owns texts is still built
    EXPECT_EQ(defaults.GetRecord()->name, QStringLiteral("default"));
}

TEST(StructBlock, ViewOverAnotherKindIsNotAnError)
{
    cBytes raw(reinterpret_cast<const unsigned char*>("abcdefgh"), 8);
    // Building the view neither checks the kind nor copies. It shares the node, which keeps its
    // own kind, so GetRecord must not be relied on before the kind has been compared.
    cPointBlock view(raw);
    EXPECT_EQ(view.GetType(), FOURCC("RDat")); // the receiver's kind check is the only guard
    EXPECT_EQ(view.GetNode(), raw.GetNode());
}

// The tail is zeroed also when the node's memory comes dirty from the pool, a copy before write
// keeps it, and the pool knows the node by everything it holds.
TEST(StructBlock, TailOfZeroBytesFollowsThePayloadOutsideItsSize)
{
    using cTailBlock = cStructBlock<TPoint, FOURCC("Tail")>;
    // With the 8-byte record these give a size of 8 + 10 = 18 and a span of 18 + 6 = 24 bytes.
    constexpr uint32_t kExtra = 10;
    constexpr uint32_t kTail = 6;
    auto tailIsZero = [](const cTailBlock& b) {
        // The tail begins straight after the extra bytes. A block without a tail passes trivially,
        // so the tests check GetTailSize as well.
        const unsigned char* tail = b.GetExtra() + b.GetExtraSize();
        for (uint32_t i = 0; i < b.GetTailSize(); ++i)
            if (tail[i] != 0)
                return false;
        return true;
    };

    // Same span of 24 bytes, but all of it payload: 8 + 16. Filling it with 0xEE and releasing it
    // leaves a dirty node in the pool for WithTail to pick up.
    cTailBlock dirty(nullptr, int(kExtra + kTail));
    std::memset(dirty.GetWritableBytes(), 0xEE, dirty.GetSize());
    // Kept only to compare addresses; it must not be followed once the handle is released.
    const cMemBlock::node* dirtyNode = dirty.GetNode();
    dirty.Release();

    cTailBlock a = cTailBlock::WithTail(TPoint{1, 2}, kExtra, kTail);
    ASSERT_EQ(a.GetNode(), dirtyNode) << "the pool's node of the same span is reused";
    EXPECT_EQ(a.GetSize(), sizeof(TPoint) + kExtra);
    EXPECT_EQ(a.GetExtraSize(), int(kExtra));
    EXPECT_EQ(a.GetTailSize(), kTail);
    EXPECT_EQ(a.GetRecord()->x, 1u);
    EXPECT_EQ(a.GetRecord()->y, 2u);
    EXPECT_TRUE(tailIsZero(a));

    // Writes exactly the extra bytes. The check on b below would find 0x5A in the tail if the tail
    // overlapped them.
    std::memset(a.GetWritableExtra(), 0x5A, kExtra);
    cTailBlock b = a;
    b.GetWritableRecord()->x = 3;
    ASSERT_NE(b.GetNode(), a.GetNode());
    EXPECT_EQ(b.GetSize(), a.GetSize());
    EXPECT_EQ(b.GetTailSize(), kTail);
    EXPECT_EQ(std::memcmp(b.GetExtra(), a.GetExtra(), kExtra), 0);
    EXPECT_TRUE(tailIsZero(b));

    b.Release();
    // Only b's node is free, since a still holds the other. It is listed as 24 bytes, tail
    // included, not as its size of 18; otherwise a later request could be matched to the wrong
    // span.
    EXPECT_EQ(cTailBlock::node::FreeNodeSizes(), std::vector<uint32_t>{sizeof(TPoint) + kExtra + kTail});
    EXPECT_EQ(cTailBlock(nullptr, int(kExtra)).GetTailSize(), 0u);
    EXPECT_EQ(cMemBlock().GetTailSize(), 0u);
}

TEST(MemBlock, DefaultHandleIsEmptyAndSharesTheEmptyNode)
{
    cMemBlock a, b;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetNode(), &cMemBlock::mDefNode);
    EXPECT_EQ(a.GetNode(), b.GetNode());
    EXPECT_EQ(a.GetSize(), 0u);
    EXPECT_EQ(a.GetData(), nullptr);
    cPointBlock p;
    // Raises the count of p's node to 2. Assigning an empty handle afterwards must give that
    // reference back, which the final count of 1 shows.
    a = p;
    EXPECT_FALSE(a.IsEmpty());
    a = cMemBlock();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(p.GetNode()->mRefs.load(), 1);
}

} // namespace
