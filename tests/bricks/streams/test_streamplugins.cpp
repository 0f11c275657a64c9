// Each stream plug-in builds its brick only for its own configuration words.
#include "platform/diduda/brick.h"
#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/config/brickwords.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TPluginCase
{
    const char* brick;
    const char* channel;
};
// GoogleTest finds this by argument-dependent lookup and shows the brick's name for a failing case
// instead of the struct's raw bytes.
void PrintTo(const TPluginCase& c, std::ostream* os)
{
    *os << c.brick;
}

class StreamPlugins : public ::testing::TestWithParam<TPluginCase>
{
};

TBrickConfig configOf(const TBrickWords& words)
{
    TBrickConfig c;
    words.askFor(c);
    return c;
}

TEST_P(StreamPlugins, AcceptOnlyTheirWords)
{
    CBrickLoader::SetPluginFolder(ovtest::brickDir());
    const TBrickWords& words = brickWords(GetParam().brick);
    TBrickConfig config = configOf(words);
    // The channel travels as text in param, apart from the four words. The table's last case has a
    // leading blank and a plus sign, so such text has to be accepted as well.
    TBrickConfig::SetText(config.param, GetParam().channel);
    CBrick* brick = CBrickLoader::CreateBrick(FOURCC("Strm"), config);
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->GetSignature(), FOURCC("Strm"));
    destroyBrick(brick);

    // Any one word changed (here: its case) is refused.
    uint32_t TBrickConfig::*fields[] = {&TBrickConfig::inFormat, &TBrickConfig::inKind,
                                        &TBrickConfig::outFormat, &TBrickConfig::outKind};
    for (auto field : fields) {
        TBrickConfig other = configOf(words);
        // Flips bit 5 of the word's lowest byte, which in ASCII turns 0x53 'S' into 0x73 's'.
        // Starting from a new configuration in each pass keeps the other three words unchanged.
        other.*field ^= 0x20;
        EXPECT_EQ(CBrickLoader::CreateBrick(FOURCC("Strm"), other), nullptr);
    }
    // Lets the default worker thread finish its pending work before the next case starts.
    cWorkerThread::DefaultReceiver()->Flush(10000);
}

INSTANTIATE_TEST_SUITE_P(Table, StreamPlugins,
                         ::testing::Values(TPluginCase{"CVRC3StreamVideo", "3"},
                                           TPluginCase{"CVrc3StreamSound", "16"},
                                           TPluginCase{"cVRC3RawBinaryStream", "252"},
                                           TPluginCase{"CVRC3StreamText", " +128"}));

} // namespace
