// The live camera source's own rules, with its reader replaced by a probe: one "Pla3" for a play
// however many streams pass it, chunk requests to the parser, PTZ commands once, the fixed time
// range and the stream kinds by channel number.
#include "tests/bricks/sources/chainrun.h"

#include "bricks/sources/base/sourcebrick.h"
#include "bricks/sources/net/netsource.h"

#include "platform/gantry/debuglog.h"
#include "bricks/messages/catalogue/blocks.h"

#include <gtest/gtest.h>

namespace {

class NetSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing listens there; the camera reader connects only once it is asked to play, and
        // its plays go to the probe below instead.
        ASSERT_TRUE(mController.Open(cTestController::LiveConfig(QStringLiteral("127.0.0.2:1"),
                                                                 QStringLiteral("admin"), QString(32, 'a')),
                                     {{0, 0}, {16, 0}, {128, 0}}));
        mSource = mController.Source();
        mController.OnBrickThread([this] {
            TBrickConfig c;
            c.queue = mSource->GetReceiver();
            c.brickClass = FOURCC("Read");
            mFiled = new CProbeBrick;
            mFiled->Create(c);
            mSource->AddBrick(mFiled);
        });
    }
    void TearDown() override
    {
        mController.Close();
        destroyBrick(mFiled);
    }
    size_t sentToReader(uint32_t kind, size_t want) const
    {
        return sourcetest::blocksOf(*mFiled, kind, want).size();
    }

    cTestController mController;
    CSourceBrick* mSource = nullptr;
    CProbeBrick* mFiled = nullptr;
};

TEST_F(NetSource, OnePlayPerPlayBlockWhateverTheStreams)
{
    mController.Play(0);
    EXPECT_EQ(sentToReader(mk::kVRC3Play, 1), 1u);
    EXPECT_EQ(sentToReader(mk::kVRC3Play, 0), 1u); // the other two copies add nothing
    mController.Play(5000, kPlayForward, 2);
    EXPECT_EQ(sentToReader(mk::kVRC3Play, 2), 2u);
    for (const auto& a : mFiled->Arrivals())
        if (a.type == mk::kVRC3Play) {
            EXPECT_EQ(payloadOf<TVRC3Play>(a.block)->position, kNoChunk);
        }

    mController.Ptz(1, 2, 3);
    EXPECT_EQ(sentToReader(mk::kPTZCommand, 1), 1u);
    EXPECT_EQ(sentToReader(mk::kPTZCommand, 0), 1u);
}

TEST_F(NetSource, TimeRangeIsFixedAndStreamsAreHeld)
{
    uint64_t start = 1, end = 0;
    mController.GetTimeRange(start, end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 10000u);
    for (const auto& c : mController.Channels())
        EXPECT_TRUE(mSource->Holds(c.stream)) << c.channel;

    cDebugLog::ClearCapture();
    const auto* other = mController.AddChannel(300);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->stream->GetConfig().outKind, mk::kEncodedText);
    EXPECT_TRUE(cDebugLog::Captured().contains(
        QStringLiteral("CVRC3NetSource::CreateStream: unknown channel 300 treated as text")));
    EXPECT_GE(sentToReader(mk::kChannelOn, 1), 1u);
}

} // namespace
