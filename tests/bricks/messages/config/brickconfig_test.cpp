// The configuration record: layout on 64-bit, the copy rule, texts and carried pointers.
#include "platform/diduda/brickconfig.h"
#include "platform/diduda/fourcc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Pins the byte layout of TBrickConfig and what its default, its copies and its text and pointer
// helpers leave in the three 261-byte text fields. The tests build on each other: the layout check
// shows that the three fields lie back to back, which the zero check uses to compare them in one
// go, and the copy check shows that parameters travel whole, on which a pointer carried inside one
// depends.
TEST(BrickConfig, WordsKeepTheirOrderAfterAPointerSizedQueueWord)
{
    EXPECT_EQ(offsetof(TBrickConfig, queue), 0u);
    EXPECT_EQ(offsetof(TBrickConfig, brickClass), 8u);
    EXPECT_EQ(offsetof(TBrickConfig, inFormat), 12u);
    EXPECT_EQ(offsetof(TBrickConfig, inKind), 16u);
    EXPECT_EQ(offsetof(TBrickConfig, outFormat), 20u);
    EXPECT_EQ(offsetof(TBrickConfig, outKind), 24u);
    EXPECT_EQ(offsetof(TBrickConfig, extra), 28u);
    EXPECT_EQ(offsetof(TBrickConfig, name), 32u);
    // Each text takes 261 bytes with no gap: 32 + 261 = 293, 293 + 261 = 554, and the last one
    // ends at 815, which tail padding may round up.
    EXPECT_EQ(offsetof(TBrickConfig, param), 293u);
    EXPECT_EQ(offsetof(TBrickConfig, param2), 554u);
    EXPECT_GE(sizeof(TBrickConfig), 815u);
}

TEST(BrickConfig, DefaultIsAllZero)
{
    TBrickConfig c;
    TBrickConfig zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    EXPECT_EQ(c.queue, nullptr);
    EXPECT_EQ(std::memcmp(c.name, zero.name, 3 * 261), 0);
    EXPECT_EQ(c.brickClass | c.inFormat | c.inKind | c.outFormat | c.outKind | c.extra, 0u);
}

TEST(BrickConfig, CopyCutsAnUnterminatedNameAndKeepsParametersWhole)
{
    TBrickConfig c;
    c.queue = reinterpret_cast<cWorkerThreadReceiver*>(uintptr_t(0x1234));
    c.brickClass = FOURCC("Read");
    c.inFormat = FOURCC("vrc3");
    c.inKind = FOURCC("Fold");
    c.outFormat = FOURCC("vrc3");
    c.outKind = FOURCC("RDat");
    c.extra = 77;
    std::memset(c.name, 'n', sizeof c.name); // 261 characters, no NUL
    std::strcpy(c.param, "login:pw");
    c.param[9] = 1; // a flag byte after the NUL
    // Fills bytes 200 to 260, so the field's last byte is not a NUL and must still be copied
    // unchanged.
    std::memset(c.param2 + 200, 0x5A, 61);

    // One copy comes from the copy constructor and one from assignment; both must follow the same
    // rule.
    for (const TBrickConfig& copy : {TBrickConfig(c), [&] {
                                         TBrickConfig assigned;
                                         assigned = c;
                                         return assigned;
                                     }()}) {
        EXPECT_EQ(copy.queue, c.queue);
        EXPECT_EQ(copy.brickClass, c.brickClass);
        EXPECT_EQ(copy.inKind, c.inKind);
        EXPECT_EQ(copy.outKind, c.outKind);
        EXPECT_EQ(copy.extra, 77u);
        EXPECT_EQ(TBrickConfig::Text(copy.name), std::string(260, 'n'));
        EXPECT_EQ(copy.name[260], 0);
        // Compared as raw bytes, since a string copy would stop at the NUL at index 8 and lose the
        // flag at index 9.
        EXPECT_EQ(std::memcmp(copy.param, c.param, 261), 0);
        EXPECT_EQ(copy.param[9], 1);
        EXPECT_EQ(std::memcmp(copy.param2, c.param2, 261), 0);
    }
}

TEST(BrickConfig, TextsAreCutAndPointersRoundTrip)
{
    TBrickConfig c;
    TBrickConfig::SetText(c.param, std::string(400, 'x'));
    EXPECT_EQ(TBrickConfig::Text(c.param).size(), 260u);
    // Overwrites 260 x characters, so index 3 is zero only if the old tail goes too.
    TBrickConfig::SetText(c.param, "12");
    EXPECT_EQ(TBrickConfig::Text(c.param), "12");
    EXPECT_EQ(c.param[3], 0); // the rest of the field is cleared

    int target = 5;
    TBrickConfig::PutPointer(c.param, &target);
    EXPECT_EQ(TBrickConfig::GetPointer<int>(c.param), &target);
    TBrickConfig copy = c;
    EXPECT_EQ(TBrickConfig::GetPointer<int>(copy.param), &target);
}

} // namespace
