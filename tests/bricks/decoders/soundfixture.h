#pragma once

// Drives a sound decoder brick by hand: the test calls its handlers and collects what it sends
// from a stopped sink.
#include "bricks/decoders/adpcm/adpcmunpack.h"
#include "bricks/decoders/pcm/pcmunpack.h"
#include "tests/support/bricks/probebrick.h"
#include "bricks/messages/catalogue/kinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// The packed records come first, so that their 64-bit fields stay aligned when a check binds them.
struct TSoundOut
{
    TSoundData head;
    TStreamTag tag;
    uint32_t kind = 0;
    std::vector<int16_t> samples;
};

inline cMemBlock decoderTag(uint32_t subKind, uint64_t time)
{
    TStreamTag t;
    t.time = time;
    t.subKind = subKind;
    t.streamKind = kStreamKindSound;
    t.channel = 16;
    return cDecoderTagBlock(&t);
}

inline cMemBlock codedSound(uint64_t time, const std::vector<uint8_t>& bytes, uint32_t rate = 8000,
                            uint32_t bytesPerSample = 2, uint32_t channels = 1, uint32_t value5 = 0)
{
    TSoundData h;
    h.time = time;
    h.sampleRate = rate;
    h.bytesPerSample = bytesPerSample;
    h.channels = channels;
    h.value5 = value5;
    return cCodedSoundBlock(h, bytes.data(), uint32_t(bytes.size()));
}

// A silence block: two coded bytes holding the sample count.
inline cMemBlock silenceSound(uint64_t time, uint16_t samples, uint32_t rate = 8000)
{
    return codedSound(time, {uint8_t(samples & 0xFF), uint8_t(samples >> 8)}, rate);
}

template <class B> class SoundBrickTest : public ::testing::Test
{
protected:
    void SetUp() override { make(false); }

    void make(bool grouping)
    {
        mBrick.reset();
        mSink = std::make_unique<CProbeBrick>();
        mSink->Create(TBrickConfig());
        mSink->SetStopped(true);
        mBrick = std::make_unique<B>();
        TBrickConfig config;
        config.param[0] = grouping ? 1 : '0';
        mBrick->Create(config);
        mSink->ConnectAfter(mBrick.get());
    }

    void TearDown() override
    {
        if (mSink && mBrick)
            mSink->DisconnectFrom(mBrick.get());
        mBrick.reset();
        mSink.reset();
    }

    // What the brick sent since the last call, in order.
    std::vector<TSoundOut> take()
    {
        while (mSink->DoData()) {
        }
        std::vector<TSoundOut> out;
        for (const auto& a : mSink->Arrivals()) {
            TSoundOut o;
            o.kind = a.type;
            if (a.type == mk::kRawSound) {
                const cSoundBlock b(a.block);
                o.head = *b.GetRecord();
                o.samples.resize(size_t(b.GetExtraSize()) / 2);
                std::memcpy(o.samples.data(), b.GetExtra(), o.samples.size() * 2);
            } else if (a.type == mk::kDecoderTag) {
                o.tag = *cDecoderTagBlock(a.block).GetRecord();
            }
            out.push_back(std::move(o));
        }
        mSink->Clear();
        return out;
    }

    std::unique_ptr<CProbeBrick> mSink;
    std::unique_ptr<B> mBrick;
};
