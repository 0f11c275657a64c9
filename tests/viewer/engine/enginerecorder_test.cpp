// A networked recorder's archive through the engine's source chain: the template's address,
// login and password digest reach the network reader, and a seek delivers its picture.
#include "tests/viewer/engine/enginefixture.h"

#include "tests/support/testenv.h"

#include "tools/fake-recorder/recorderhost.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

TEST(EngineSourceRecorder, ANetworkArchiveSeeksWithTheTemplatesLogin)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is needed to make the test archives";
    const QString path = archive(QStringLiteral("h264"));
    ASSERT_FALSE(path.isEmpty());
    cFakeRecorderHost recorder;
    TEngineSourceKey key;
    QString error;
    ASSERT_TRUE(startRecorder(recorder, path, key, error)) << error.toStdString();

    cTestSink sink;
    auto source = std::make_unique<cEngineSource>(key, &sink);
    openChannels(*source, {0});
    source->Seek(kStartMs + 4550, true);
    TPicture p;
    ASSERT_TRUE(sink.WaitTarget(0, p));
    EXPECT_EQ(p.time, kStartMs + 4500);
    EXPECT_EQ(p.image.size(), QSize(320, 240));
    source.reset();
    recorder.stop();
}

} // namespace
