// The live camera source loaded by the brick loader against a simulated recorder's live stream:
// the engine's play and chunk requests bring the camera's chunks to the decoders' input, PTZ
// commands reach the recorder once however many streams pass them, and the time range is fixed.
#include "tests/bricks/sources/chainrun.h"

#include "devicelogin/passwordhash.h"
#include "tools/fake-recorder/recorderhost.h"
#include "bricks/sources/base/sourcebrick.h"
#include "tests/support/testenv.h"

#include "bricks/messages/catalogue/blocks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace sourcetest;

namespace {

class LiveSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ovtest::haveTool(QStringLiteral("ffmpeg")))
            GTEST_SKIP() << "ffmpeg is needed to make the test archive";
        const QString archive = ovtest::tempDir() + QStringLiteral("/live.vrc3");
        const auto made = ovtest::run(QStringLiteral("vrc3gen"), {"--video", "0:mjpeg:96x64:5", "--sound",
                                                                  "16:ima", "--duration", "6000", archive});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        cFakeRecorder::TConfig c;
        c.address = QHostAddress(QStringLiteral("127.0.0.2"));
        c.port = 0;
        c.archives = {archive};
        c.digest = HashPassword(QStringLiteral("secret"));
        c.faults.livePaceMs = 50;
        QString error;
        ASSERT_TRUE(mRecorder.start(c, &error)) << error.toStdString();
    }

    cFakeRecorderHost mRecorder;
};

TEST_F(LiveSource, ChunksReachTheDecodersAndPtzCommandsTheRecorder)
{
    cTestController controller;
    ASSERT_TRUE(controller.Open(cTestController::LiveConfig(mRecorder.endpoint(), QStringLiteral("admin"),
                                                            HashPassword(QStringLiteral("secret"))),
                                {{0, 0}, {16, 0}}));
    uint64_t start = 1, end = 0;
    controller.GetTimeRange(start, end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 10000u);

    controller.Play(0);
    for (int k = 0; k < 2; ++k) {
        const auto round = requestChunk(controller, 0, TCmdRequestChunk::kNext);
        ASSERT_EQ(round.size(), 2u) << "chunk " << k;
        EXPECT_EQ(round[0].count(mk::kCodedVideo), 15);
        EXPECT_EQ(round[1].count(mk::kCodedSound), 30);
    }
    // One play for both streams: the recorder saw one live connection.
    EXPECT_EQ(mRecorder.stats().bySelector[1], 1);

    controller.Ptz(1, -5, 30);
    controller.Ptz(2, 3, 4);
    ASSERT_TRUE(mRecorder.waitFor([](const auto& s) { return s.ptz.size() >= 2; }));
    controller.Flush();
    EXPECT_EQ(mRecorder.stats().ptz, (QList<QByteArray>{"PTZ_1_-5_30\r\n", "PTZ_2_3_4\r\n"}));
    EXPECT_EQ(controller.UIRequests(), 0);
}

} // namespace
