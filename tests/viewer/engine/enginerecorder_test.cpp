// A networked recorder's archive through the engine's source chain: the template's address,
// login and password digest reach the network reader, and a seek delivers its picture.
#include "tests/viewer/engine/enginefixture.h"

#include "tests/support/testenv.h"

#include "devicelogin/passwordhash.h"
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
    cFakeRecorder::TConfig config;
    config.port = 0;
    config.archives = {path};
    config.digest = HashPassword(QStringLiteral("secret"));
    QString error;
    ASSERT_TRUE(recorder.start(config, &error)) << error.toStdString();

    cTestSink sink;
    TEngineSourceKey key;
    key.source = QStringLiteral("vrc3.archive");
    key.url = recorder.endpoint();
    key.login = QStringLiteral("admin");
    key.password = HashPassword(QStringLiteral("secret"));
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
