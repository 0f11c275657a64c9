/*
 * Runs coded clips through a decoder brick and hands the results back as plain values. A test
 * calls make, then feed or feedClip, then pictures or settle, and drop before it makes another
 * decoder. Decoding happens on the brick's own thread, so results and the brick's counters are
 * settled only after settle has returned. Pictures are copied out of their blocks and stay valid
 * after drop, while the pointer returned by make does not.
 */
#pragma once

// A video decoder brick with a sink after it: frames go in through its data queue, pictures are
// collected once its worker thread and the sink's receiver have nothing left to do.
#include "tests/bricks/decoders/clips.h"
#include "bricks/decoders/video/viddecoder.h"
#include "tests/support/bricks/probebrick.h"
#include "bricks/messages/catalogue/kinds.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <memory>
#include <ostream>
#include <vector>

// gtest finds this by argument lookup and uses it in failure messages, so a differing MD5 is shown
// as readable text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << s.toStdString();
}

// The packed header comes first, so that its 64-bit fields stay aligned when a check binds them.
struct TPicture
{
    TVideoData head;
    uint32_t kind = 0;
    QByteArray pixels;
    QString md5() const
    {
        // Lowercase hex, the form the lines from ffmpegFrameMd5 are compared in.
        return QString::fromLatin1(QCryptographicHash::hash(pixels, QCryptographicHash::Md5).toHex());
    }
};

// An accel block travels as a pointer inside param. Without one, param stays as TBrickConfig
// builds it.
inline TBrickConfig videoConfig(uint32_t format, const cMemBlock* accel = nullptr)
{
    TBrickConfig c;
    c.inFormat = format;
    c.inKind = mk::kCodedVideo;
    c.outFormat = mk::kFormatFrame;
    c.outKind = mk::kRawVideo;
    if (accel)
        TBrickConfig::PutPointer(c.param, accel);
    return c;
}

class VideoDecoderTest : public ::testing::Test
{
protected:
    // D has to derive from CVidDecoder, and the typed pointer is returned so that a test can reach
    // the fields of its own subclass. Ownership leaves the unique_ptr because destroyBrick ends
    // the brick later. A decoder already in mDecoder is not released here.
    template <class D = CVidDecoder> D* make(uint32_t format, const cMemBlock* accel = nullptr)
    {
        auto decoder = std::make_unique<D>();
        decoder->Create(videoConfig(format, accel));
        D* raw = decoder.release();
        mDecoder = raw;
        mSink = std::make_unique<CProbeBrick>();
        mSink->Create(TBrickConfig());
        mSink->ConnectAfter(mDecoder);
        return raw;
    }

    void TearDown() override { drop(); }

    // The decoder goes first, so that its thread cannot deliver into a sink that is already gone.
    // A second call does nothing, which lets TearDown follow a test that has dropped its brick
    // itself.
    void drop()
    {
        if (mDecoder)
            destroyBrick(mDecoder);
        mDecoder = nullptr;
        mSink.reset();
    }

    void feed(const cMemBlock& block) { mDecoder->enqueueData(block); }

    void feedClip(const TClip& clip, uint32_t kind = mk::kCodedVideo, uint64_t firstTime = 1000,
                  bool padded = false)
    {
        for (int i = 0; i < clip.frames.size(); ++i)
            feed(codedVideo(clip.frames[i], firstTime + 40 * uint64_t(i), kind, i == 0 ? 0 : 1, padded));
    }

    // Everything the sink got so far, in order; pictures with their pixel bytes.
    std::vector<CProbeBrick::Arrival> settle()
    {
        // The order matters: the decoder's work is what fills the queue of the default receiver.
        // Flushed the other way round, the last pictures could still be on their way when the
        // arrivals are read.
        mDecoder->cWorkerThread::GetReceiver()->Flush(60000);
        cWorkerThread::DefaultReceiver()->Flush(60000);
        return mSink->Arrivals();
    }

    std::vector<TPicture> pictures()
    {
        std::vector<TPicture> out;
        for (const auto& a : settle()) {
            if (a.type != mk::kRawVideo && a.type != mk::kRawPreview)
                continue;
            const cVideoPictureBlock b(a.block);
            TPicture p;
            p.kind = a.type;
            p.head = *b.GetRecord();
            p.pixels = QByteArray(reinterpret_cast<const char*>(b.GetExtra()), b.GetExtraSize());
            out.push_back(std::move(p));
        }
        return out;
    }

    CVidDecoder* mDecoder = nullptr;
    std::unique_ptr<CProbeBrick> mSink;
};

// A macro because a failed ASSERT only returns from the function it stands in; inside a helper the
// test would go on with an empty clip. It therefore fits only in functions that return void.
#define MAKE_CLIP(name, encoder, w, h, n, clip, ...)                                                         \
    do {                                                                                                     \
        const QString clipError = makeClip(name, encoder, w, h, n, clip, ##__VA_ARGS__);                     \
        ASSERT_TRUE(clipError.isEmpty()) << clipError.toStdString();                                         \
        ASSERT_FALSE((clip).frames.isEmpty());                                                               \
    } while (false)
