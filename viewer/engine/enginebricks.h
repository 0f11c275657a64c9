#pragma once

#include "platform/diduda/brick.h"

#include <cstdint>
#include <functional>

// The small bricks the engine puts into a source's chain, beside the plug-ins: the end of a
// channel's chain, the owner that hears what a source sends up, and the relay that gives stream
// tags another kind. brickdump builds its plays from the same ones.

// Hands every block and notification that reaches it, and every command of a brick it owns, to
// its handler, in the thread that serves it, with the index and channel it was made for. It can
// also pass blocks on to the bricks connected after it (the chain goes on from there).
class cEngineTap : public CBrick
{
public:
    using Handler = std::function<void(int index, uint32_t channel, const cMemBlock& block)>;

    cEngineTap(int index, uint32_t channel, Handler handler)
        : mIndex(index), mChannel(channel), mHandler(std::move(handler))
    {
    }

    bool onData(const cMemBlock& block) override
    {
        mHandler(mIndex, mChannel, block);
        return true;
    }
    bool onNotify(const cMemBlock& block) override
    {
        mHandler(mIndex, mChannel, block);
        return true;
    }
    bool onCtrl(const cMemBlock& block) override
    {
        mHandler(mIndex, mChannel, block);
        return true;
    }

    // To every brick connected after this one.
    bool Pass(const cMemBlock& block) { return SendData(block); }

private:
    int mIndex;
    uint32_t mChannel;
    Handler mHandler;
};

// Stands as the owner of a brick: hands every command the owned brick sends up to its handler, in
// the brick's thread.
class cEngineOwner : public CBrick
{
public:
    using Handler = std::function<void(const cMemBlock& block)>;

    explicit cEngineOwner(Handler handler) : mHandler(std::move(handler)) {}

    bool onCtrl(const cMemBlock& block) override
    {
        mHandler(block);
        return true;
    }

private:
    Handler mHandler;
};

// Passes everything on; a stream tag block of kind `from` goes on as kind `to` ("Tag " <-> "TagD"
// around a decoder).
class cEngineKindRelay : public CBrick
{
public:
    cEngineKindRelay(uint32_t from, uint32_t to) : mFrom(from), mTo(to) {}

    bool onData(const cMemBlock& block) override;

private:
    uint32_t mFrom;
    uint32_t mTo;
};

// A stream tag block of `kind` with the tag's record ("Tag " as "TagD" and back); any other block
// as it is.
cMemBlock relabelTag(const cMemBlock& block, uint32_t from, uint32_t to);

// The first four characters of a codec text, the first in the lowest byte, as the streams
// announce their format.
uint32_t codecWord(const char* codec, int size);
