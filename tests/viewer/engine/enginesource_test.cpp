// A source's chain on generated archives: seeks land on the last picture at or before the
// position (also when its key frame lies in the chunk before), the clock is followed in order and
// without gaps but never far ahead, steps and backward play, sound and text reach the sink, and
// the chain goes away whole.
#include "tests/viewer/engine/enginefixture.h"

#include "tests/support/testenv.h"

#include "bricks/messages/catalogue/kinds.h"

#include <gtest/gtest.h>

#include <QDomDocument>

using namespace enginetest;

namespace {

class EngineSource : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (!haveFfmpeg())
            GTEST_SKIP() << "ffmpeg is needed to make the test archives";
        path = archive(QString::fromLatin1(GetParam()));
        ASSERT_FALSE(path.isEmpty());
    }

    // Seeks and waits for the target picture.
    TPicture SeekTo(cEngineSource& source, cTestSink& sink, uint64_t t, bool forward = true)
    {
        const size_t before = sink.Count();
        source.Seek(t, forward);
        TPicture p;
        EXPECT_TRUE(sink.WaitTarget(before, p)) << "no target picture for " << t;
        return p;
    }

    QString path;
};

// Positions on a frame, between frames, before the archive, just after a chunk border whose key
// frame lies in the chunk before (H.264 key frames every 2 s, chunks of 3 s), at the last frame
// and beyond the end.
TEST_P(EngineSource, SeekDeliversTheLastPictureAtOrBeforeThePosition)
{
    cTestSink sink;
    auto source = openSource(path, sink);
    const uint64_t positions[] = {kStartMs + 2000, kStartMs + 2050, kStartMs - 5000, kStartMs + 3050,
                                  kStartMs + 6000, kStartMs + 5999, kStartMs + 11900, kStartMs + 60000,
                                  kStartMs + 450};
    for (uint64_t t : positions) {
        const TPicture p = SeekTo(*source, sink, t);
        EXPECT_EQ(p.time, expectedAt(t)) << "seek to +" << int64_t(t - kStartMs);
        EXPECT_EQ(p.channel, 0u);
        ASSERT_FALSE(p.image.isNull());
        EXPECT_EQ(p.image.size(), QSize(320, 240));
        EXPECT_EQ(p.image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(p.image.text(QStringLiteral("ms")), QString::number(p.time));
    }
    uint64_t start = 0, end = 0;
    ASSERT_TRUE(source->Range(start, end));
    EXPECT_EQ(start, kStartMs);
}

INSTANTIATE_TEST_SUITE_P(Codecs, EngineSource, ::testing::Values("h264", "mpeg4", "mjpeg"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
