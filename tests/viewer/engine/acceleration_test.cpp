// The drawing engine's hardware context through the engine controller: kept when it comes (before
// or after channels exist), offered to the video decoders made from then on, and pictures keep
// decoding in software where the hardware path is not available. The engine's device lock is
// never left held by a decoder.
#include "tests/viewer/engine/controllerfixture.h"
#include "tests/support/testenv.h"

#include "platform/dxva/dxenginectx.h"
#include "platform/gantry/controller.h"
#include "platform/gantry/debuglog.h"
#include "viewer/channels/dspcollector.h"

#include <gtest/gtest.h>

#include <QRecursiveMutex>

using namespace controllertest;

namespace {

class EngineAcceleration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        file = archive(QStringLiteral("accel-two-codecs.vrc3"),
                       {QStringLiteral("--video"), QStringLiteral("0:h264:160x120:25"), QStringLiteral("--video"),
                        QStringLiteral("1:mpeg4:96x64:25"), QStringLiteral("--duration"), QStringLiteral("6000")},
                       error);
        if (file.isEmpty())
            GTEST_SKIP() << error.toStdString();
        RegisterDxEngineCtx();
        record.dev = &device;
        record.d3d = &device;
        record.lock = &deviceLock;
        engine = std::make_unique<cControllerFixture>();
    }

    // As the viewer connects the drawing engine's signal: queued into the engine thread.
    void Accelerate(const QVariant& context)
    {
        QMetaObject::invokeMethod(DspCollector::instance()->controller(), "slot_AccelerateMe",
                                  Qt::QueuedConnection, Q_ARG(QVariant, context));
    }

    // Pauses at a position and waits for the channel's picture of it.
    bool PictureAt(int channel, int64_t positionMs)
    {
        engine->SetSpeed(0);
        engine->SetPosition(positionMs);
        return engine->WaitForPictures([&](const std::vector<TSeen>& seen) {
            for (const TSeen& s : seen)
                if (s.channel == channel && s.timeMs == frameAtOrBefore(positionMs))
                    return true;
            return false;
        });
    }

    void ExpectLockFree()
    {
        ASSERT_TRUE(deviceLock.tryLock()) << "a decoder kept the engine's device lock";
        deviceLock.unlock();
    }

    QString file;
    int device = 0; // stands for the engine's device: decoders only pass it on
    QRecursiveMutex deviceLock;
    dxengine_ctx record;
    std::unique_ptr<cControllerFixture> engine;
};

} // namespace

TEST_F(EngineAcceleration, AContextGivenBeforeTheChannelsReachesTheirDecodersWhichStillDecode)
{
    Accelerate(QVariant::fromValue(record));
    ASSERT_NE(engine->Add(QStringLiteral("video"), file, 0), nullptr);
    ASSERT_NE(engine->Add(QStringLiteral("video"), file, 1), nullptr);
    ASSERT_TRUE(PictureAt(0, kArchiveStart + 1010));
    ASSERT_TRUE(PictureAt(1, kArchiveStart + 1010));
    // The decoders tried the hardware path on the engine's device (it is not there here).
    EXPECT_FALSE(cDebugLog::Captured().filter(QStringLiteral("DXVA2 is not available")).isEmpty());
    ExpectLockFree();

    // Playing on, pictures keep coming.
    engine->ClearPictures();
    engine->SetSpeed(3);
    ASSERT_TRUE(engine->WaitForPictures([](const std::vector<TSeen>& seen) {
        int first = 0;
        for (const TSeen& s : seen)
            first += s.channel == 0;
        return first >= 5;
    }));
    engine->SetSpeed(0);
    ExpectLockFree();
}

TEST_F(EngineAcceleration, AContextGivenWhileChannelsPlayLeavesThemAndLaterChannelsDecoding)
{
    struct TCase
    {
        const char* what;
        QVariant context;
    };
    const TCase cases[] = {
        {"the engine's record", QVariant::fromValue(record)},
        {"something else", QVariant(42)},
        {"none", QVariant()},
    };
    ASSERT_NE(engine->Add(QStringLiteral("video"), file, 0), nullptr);
    ASSERT_TRUE(PictureAt(0, kArchiveStart + 520));
    int64_t at = kArchiveStart + 1000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Accelerate(c.context);
        engine->ClearPictures();
        EXPECT_TRUE(PictureAt(0, at));
        // A channel made after the context gets a decoder of its own, offered the context.
        DspChannel* second = engine->Add(QStringLiteral("video"), file, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(PictureAt(1, at + 400));
        engine->Remove(second);
        ExpectLockFree();
        at += 1000;
    }
}
