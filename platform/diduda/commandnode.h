#pragma once

#include "platform/diduda/memblock.h"

// The part of every command node that records the bricks that have handled the command, so a
// brick reached along several connections acts once.
class DIDUDA_EXPORT cCommandNode : public cMemBlock::node
{
public:
    explicit cCommandNode(int growthStep = 10);
    ~cCommandNode() override;

    bool markVisited(CBrick* brick);

    int VisitedCount();
    int VisitedCapacity();

private:
    CBrick** mItems;
    int mCount = 0;
    int mCapacity;
    int mStep;
    CCriticalSection mListLock{false};
};
