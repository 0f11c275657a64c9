#pragma once

#include "platform/diduda/brick.h"

#include <functional>

// The end of one channel's chain in brickdump: hands every block and notification that reaches it,
// and every command of a brick it owns, to its handler, in the chain's thread, with the channel it
// serves.
class cDumpSink : public CBrick
{
public:
    using Handler = std::function<void(int sink, uint32_t channel, const cMemBlock& block)>;

    cDumpSink(int index, uint32_t channel, Handler handler)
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

private:
    int mIndex;
    uint32_t mChannel;
    Handler mHandler;
};

// Stands as the owner of a brick in brickdump: hands every command the owned brick sends up to its
// handler, in the brick's thread.
class cDumpOwner : public CBrick
{
public:
    using Handler = std::function<void(const cMemBlock& block)>;

    explicit cDumpOwner(Handler handler) : mHandler(std::move(handler)) {}

    bool onCtrl(const cMemBlock& block) override
    {
        mHandler(block);
        return true;
    }

private:
    Handler mHandler;
};
