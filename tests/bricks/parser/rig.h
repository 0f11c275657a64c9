#pragma once

// Bricks driven by hand for tests: every brick is created stopped on a receiver of the test's own
// thread, so nothing runs unless the test calls a handler or pumps a queue. Capture bricks stand
// upstream and downstream of the brick under test and record what reaches them.
#include "bricks/parser/parserblocks.h"

#include "platform/diduda/brick.h"
#include "platform/diduda/workerthread.h"

#include <QByteArray>

#include <memory>
#include <vector>

class cCaptureBrick : public CBrick
{
public:
    bool onCtrl(const cMemBlock& block) override
    {
        mCommands.push_back(block);
        return true;
    }
    bool onData(const cMemBlock& block) override
    {
        mData.push_back(block);
        return true;
    }
    bool onNotify(const cMemBlock& block) override
    {
        mData.push_back(block);
        return true;
    }

    // Serves the queues and hands over what arrived since the last call.
    std::vector<cMemBlock> TakeData()
    {
        while (DoData()) {
        }
        return std::exchange(mData, {});
    }
    std::vector<cMemBlock> TakeCommands()
    {
        while (DoCtrl()) {
        }
        return std::exchange(mCommands, {});
    }

private:
    std::vector<cMemBlock> mData;
    std::vector<cMemBlock> mCommands;
};

// Creates bricks stopped on a receiver that lives in the calling thread.
class cHandRig
{
public:
    template <class B> void Create(B& brick, TBrickConfig config = {})
    {
        config.queue = &mReceiver;
        brick.SetStopped(true);
        brick.Create(config);
    }

    // The usual rig: up -> brick -> down.
    template <class B> void Surround(B& brick, TBrickConfig config = {})
    {
        Create(mUp);
        Create(mDown);
        Create(brick, config);
        brick.ConnectAfter(&mUp);
        mDown.ConnectAfter(&brick);
    }

    cCaptureBrick& Up() { return mUp; }
    cCaptureBrick& Down() { return mDown; }

private:
    cWorkerThreadReceiver mReceiver;
    cCaptureBrick mUp;
    cCaptureBrick mDown;
};

inline cMemBlock rawBlock(const QByteArray& bytes)
{
    return cRawDataBlock(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
}

inline std::vector<uint32_t> kindsOf(const std::vector<cMemBlock>& blocks)
{
    std::vector<uint32_t> out;
    for (const cMemBlock& b : blocks) {
        const uint32_t sub = notifySubKind(b);
        const uint32_t tag = streamTagKind(b);
        out.push_back(sub ? sub : tag ? tag : b.GetType());
    }
    return out;
}

inline std::vector<cMemBlock> ofKind(const std::vector<cMemBlock>& blocks, uint32_t kind)
{
    std::vector<cMemBlock> out;
    for (const cMemBlock& b : blocks)
        if (b.GetType() == kind || notifySubKind(b) == kind || streamTagKind(b) == kind)
            out.push_back(b);
    return out;
}

inline uint64_t tagTime(const cMemBlock& block)
{
    return payloadOf<TStreamTag>(block)->time;
}

inline QByteArray extraBytes(const cMemBlock& block, size_t head)
{
    const auto* p = static_cast<const char*>(block.GetData());
    return block.GetSize() >= head ? QByteArray(p + head, qsizetype(block.GetSize() - head)) : QByteArray();
}
