// The sound decoder plug-ins as the engine meets them: made by the loader from their words, served
// by a receiver thread, passing only decoder tags and "RdyD" notifications.
#include "tests/support/bricks/probebrick.h"
#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/blocks.h"
#include "tests/bricks/decoders/soundfixture.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

namespace {


// Builds the four words by which the loader picks a plug-in: coded sound in the given format on
// the input side, sound of the given kind on the output side.
TBrickConfig soundConfig(uint32_t inFormat, uint32_t outKind = mk::kRawSound)
{
    TBrickConfig c;
    c.inFormat = inFormat;
    c.inKind = mk::kCodedSound;
    c.outFormat = mk::kFormatSound;
    c.outKind = outKind;
    return c;
}

TEST(SoundPlugins, LoaderMakesEachFromItsOwnWordsOnly)
{
    CBrickLoader::SetPluginFolder(ovtest::brickDir());
    struct TCase
    {
        uint32_t inFormat;
        uint32_t outKind;
        bool made;
    };
    // The last two cases each change one word of a valid set, the output kind and then the input
    // format, and each change alone must leave the loader without a match.
    for (const TCase& c :
         {TCase{mk::kFormatIma, mk::kRawSound, true}, TCase{mk::kFormatPcm, mk::kRawSound, true},
          TCase{mk::kFormatIma, FOURCC("SRAW"), false}, TCase{FOURCC("IMA1"), mk::kRawSound, false}}) {
        TBrickConfig config = soundConfig(c.inFormat, c.outKind);
        CBrick* brick = CBrickLoader::CreateBrick(0, config);
        EXPECT_EQ(brick != nullptr, c.made) << std::hex << c.inFormat << " " << c.outKind;
        if (!brick)
            continue;
        EXPECT_TRUE(brick->IsKnownInput({c.inFormat, mk::kCodedSound}));
        // Each brick must refuse the other decoder's format, and below it its own format when the
        // kind is video.
        EXPECT_FALSE(brick->IsKnownInput(
            {c.inFormat == mk::kFormatIma ? mk::kFormatPcm : mk::kFormatIma, mk::kCodedSound}));
        EXPECT_FALSE(brick->IsKnownInput({c.inFormat, mk::kCodedVideo}));
        destroyBrick(brick);
    }
}

TEST(SoundPlugins, OnlyDecoderTagsSoundAndReadyNotificationsComeOut)
{
    cWorkerThread thread;
    ASSERT_TRUE(thread.create());
    CADPcmUnpack* brick = nullptr;
    {
        auto made = std::make_unique<CADPcmUnpack>();
        TBrickConfig config = soundConfig(mk::kFormatIma);
        config.queue = thread.GetReceiver();
        made->Create(config);
        // Ownership leaves the smart pointer here; the brick is served by the worker thread from
        // now on and is ended by destroyBrick() below.
        brick = made.release();
    }
    CProbeBrick sink;
    sink.Create(TBrickConfig());
    sink.ConnectAfter(brick);

    TStreamTag plain;
    plain.subKind = mk::kTagStart;
    plain.time = 5000;
    brick->enqueueData(cStreamTagBlock(&plain)); // "Tag " is not the decoders'
    brick->enqueueData(decoderTag(mk::kTagStart, 1000));
    // 400 bytes give 800 samples, or 100 ms at 8000 Hz. A block's time marks its end, so 1100 puts
    // its start at the tag's 1000 and no silence is added.
    brick->enqueueData(codedSound(1100, std::vector<uint8_t>(400, 0x11)));
    TReadyNotification ready;
    ready.subKind = mk::kDecoderReady;
    brick->enqueueData(cNotifyBlock<TReadyNotification>(&ready));
    TReadyNotification other;
    brick->enqueueData(cNotifyBlock<TReadyNotification>(&other)); // "Rdy " is dropped
    brick->enqueueData(cStructBlock<TSoundData, FOURCC("XXXX")>());
    brick->enqueueControl(cPlayCmd());
    // The flush lets the brick work through its whole queue first; the waits then cover the three
    // messages that should reach the sink.
    ASSERT_TRUE(thread.GetReceiver()->Flush(10000));
    ASSERT_TRUE(sink.WaitFor(CProbeBrick::Kind::Data, 2));
    ASSERT_TRUE(sink.WaitFor(CProbeBrick::Kind::Notify, 1));
    cWorkerThread::DefaultReceiver()->Flush(10000);

    const auto arrivals = sink.Arrivals();
    // Seven messages went in. The count of exactly three shows that the plain tag, the other
    // notification, the unknown block and the control command were all held back.
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(arrivals[0].type, mk::kDecoderTag);
    EXPECT_EQ(arrivals[1].type, mk::kRawSound);
    EXPECT_EQ(cSoundBlock(arrivals[1].block).GetRecord()->time, 1000u);
    EXPECT_EQ(arrivals[2].kind, CProbeBrick::Kind::Notify);
    EXPECT_EQ(cNotifyBlock<TReadyNotification>(arrivals[2].block).GetRecord()->subKind, mk::kDecoderReady);
    EXPECT_EQ(sink.Count(CProbeBrick::Kind::Control), 0u);

    destroyBrick(brick);
    // Flushed once more after the brick is destroyed, while the worker thread still exists to
    // handle what is left in its queue.
    ASSERT_TRUE(thread.GetReceiver()->Flush(10000));
}

} // namespace
