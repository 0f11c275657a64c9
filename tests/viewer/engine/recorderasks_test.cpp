// A networked recorder answers the timeline's requests through the engine's source chain: the
// activity histogram and a decoded preview come back beside a seek's picture.
#include "tests/viewer/engine/enginefixture.h"

#include "tests/support/testenv.h"

#include "bricks/messages/catalogue/blocks.h"
#include "tools/fake-recorder/recorderhost.h"
#include "viewer/engine/enginepicture.h"
#include "viewer/engine/enginepreviews.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace enginetest;

namespace {

// Records the answers beside what the usual sink records.
class cAnswerSink : public cTestSink
{
public:
    void OnNotification(uint32_t channel, const cMemBlock& block) override
    {
        enginepreviews::TGist gist;
        if (enginepreviews::GistOf(block, gist)) {
            std::lock_guard lock(mLock);
            mGists.push_back(gist);
            mArrived.notify_all();
        }
        cTestSink::OnNotification(channel, block);
    }
    void OnData(uint32_t channel, const cMemBlock& block) override
    {
        if (block.GetType() == mk::kRawPreview) {
            std::lock_guard lock(mLock);
            mPreviews.emplace_back(payloadOf<TVideoData>(block)->time, pictureImage(block));
            mArrived.notify_all();
        }
        cTestSink::OnData(channel, block);
    }
    bool WaitAnswers()
    {
        std::unique_lock lock(mLock);
        return mArrived.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return !mGists.empty() && !mPreviews.empty(); });
    }

    std::mutex mLock;
    std::condition_variable mArrived;
    std::vector<enginepreviews::TGist> mGists;
    std::vector<std::pair<uint64_t, QImage>> mPreviews;
};

TEST(EngineSourceRecorder, TheRecorderAnswersActivityAndPreviewBesideTheSeek)
{
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is needed to make the test archives";
    const QString path = archive(QStringLiteral("h264"));
    ASSERT_FALSE(path.isEmpty());
    cFakeRecorderHost recorder;
    TEngineSourceKey key;
    QString error;
    ASSERT_TRUE(startRecorder(recorder, path, key, error)) << error.toStdString();

    cAnswerSink sink;
    auto source = std::make_unique<cEngineSource>(key, &sink);
    openChannels(*source, {0});
    // Asked before the play could take them: they wait in the chain.
    source->AskActivity(0, kStartMs, kStartMs + 9000, 9);
    source->Seek(kStartMs + 4550, true);
    TPicture p;
    ASSERT_TRUE(sink.WaitTarget(0, p));
    EXPECT_EQ(p.time, kStartMs + 4500) << "the answers do not disturb the seek";
    // The recorder's reader sends a preview when the link is idle enough: once the seek is done.
    source->AskPreview(0, kStartMs + 1, kStartMs + 9000);
    ASSERT_TRUE(sink.WaitAnswers()) << sink.mGists.size() << " gists, " << sink.mPreviews.size()
                                    << " previews";
    {
        std::lock_guard lock(sink.mLock);
        EXPECT_EQ(sink.mGists.front().fromMs, kStartMs);
        EXPECT_EQ(sink.mGists.front().toMs, kStartMs + 9000);
        EXPECT_EQ(sink.mGists.front().cells.size(), 9);
        const auto& [time, image] = sink.mPreviews.front();
        EXPECT_GE(time, kStartMs);
        EXPECT_LT(time, kStartMs + 9000);
        EXPECT_EQ(image.size(), QSize(320, 240));
    }
    source.reset();
    recorder.stop();
}

} // namespace
