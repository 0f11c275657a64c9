// Any sequence of start tags, finish tags and coded blocks (any times, rates, sample sizes,
// channel counts, lengths) through both sound decoder bricks, with and without grouping: nothing
// may read or write out of bounds, and every sound block sent must hold whole samples and stay
// within the bounds the bricks promise.
#include "bricks/decoders/adpcm/adpcmunpack.h"
#include "bricks/decoders/pcm/pcmunpack.h"
#include "tests/support/bricks/probebrick.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace {

class cScript
{
public:
    explicit cScript(std::span<const uint8_t> in) : mIn(in) {}
    bool done() const { return mAt >= mIn.size(); }
    template <class T> T take()
    {
        T v{};
        const size_t n = std::min(sizeof v, mIn.size() - std::min(mAt, mIn.size()));
        std::memcpy(&v, mIn.data() + mAt, n);
        mAt += sizeof v;
        return v;
    }
    std::span<const uint8_t> bytes(size_t n)
    {
        const size_t from = std::min(mAt, mIn.size());
        const size_t count = std::min(n, mIn.size() - from);
        mAt += count;
        return mIn.subspan(from, count);
    }

private:
    std::span<const uint8_t> mIn;
    size_t mAt = 0;
};

template <class B> void run(std::span<const uint8_t> in, bool grouping)
{
    CProbeBrick sink;
    sink.Create(TBrickConfig());
    sink.SetStopped(true);
    sink.SetKeepBlocks(true);
    auto brick = std::make_unique<B>();
    TBrickConfig config;
    config.param[0] = grouping ? 1 : 0;
    brick->Create(config);
    sink.ConnectAfter(brick.get());

    const uint64_t base = 1'700'000'000'000ull;
    cScript script(in);
    while (!script.done()) {
        const uint8_t op = script.take<uint8_t>();
        const uint64_t time = base + (op & 0x80 ? script.take<uint64_t>() : script.take<uint16_t>() * 10ull);
        switch (op & 3) {
        case 0:
        case 1: {
            TStreamTag t;
            t.time = time;
            t.subKind = op & 1 ? mk::kTagFinish : mk::kTagStart;
            brick->DoTag(cDecoderTagBlock(&t));
            break;
        }
        default: {
            TSoundData h;
            h.time = time;
            h.sampleRate = op & 0x40 ? script.take<uint32_t>() : 8000;
            h.bytesPerSample = op & 0x20 ? script.take<uint8_t>() : 2;
            h.channels = op & 0x10 ? script.take<uint8_t>() : 1;
            const auto coded = script.bytes(script.take<uint16_t>() % 4096);
            brick->DoDecompress(cCodedSoundBlock(h, coded.data(), uint32_t(coded.size())));
            break;
        }
        }
        while (sink.DoData()) {
        }
        for (const auto& a : sink.Arrivals()) {
            if (a.type != mk::kRawSound)
                continue;
            const cSoundBlock b(a.block);
            const TSoundData& h = *b.GetRecord();
            const int64_t frame = int64_t(h.bytesPerSample) * h.channels;
            // A group joins its chunk's blocks whatever their formats; a single block holds whole
            // samples of its own.
            if (frame <= 0 || b.GetExtraSize() < 0 || b.GetExtraSize() > (256 << 20) ||
                (!grouping && b.GetExtraSize() % frame != 0))
                std::abort();
        }
        sink.Clear();
    }
    sink.DisconnectFrom(brick.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> in(data, size);
    run<CADPcmUnpack>(in, false);
    run<CADPcmUnpack>(in, true);
    run<CPcmUnpack>(in, false);
    run<CPcmUnpack>(in, true);
    return 0;
}
