/*
 * Implements the shared handle and its reference-counted nodes, plus the list of bricks that have
 * handled a command. A handle points at a node at all times, with one uncounted empty node
 * standing for "nothing", so no path here tests for null. Replacing a node goes through Adopt,
 * which expects a reference already taken for the handle.
 */
#include "platform/diduda/memblock.h"
#include "platform/diduda/commandnode.h"

#include <cstring>
#include <utility>

namespace {

class cEmptyNode final : public cMemBlock::node
{
public:
    node* ref() override { return this; }
    void release() override {}
};

cEmptyNode& emptyNode()
{
    static cEmptyNode* n = new cEmptyNode; // never freed: handles may outlive static destruction
    return *n;
}

} // namespace

cMemBlock::node& cMemBlock::mDefNode = emptyNode();

cMemBlock::node::node() = default;
cMemBlock::node::~node() = default;

cMemBlock::node* cMemBlock::node::ref()
{
    mRefs.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void cMemBlock::node::release()
{
    if (dropRef())
        delete this;
}

cMemBlock::node* cMemBlock::node::clone()
{
    return this;
}
void* cMemBlock::node::payload()
{
    return nullptr;
}

// Asks emptyNode() instead of reading mDefNode, because a handle built during another source
// file's static initialisation may come before that reference is bound.
cMemBlock::cMemBlock() : mNode(&emptyNode()) {}
cMemBlock::cMemBlock(const cMemBlock& other) : mNode(other.mNode->ref()) {}
// The moved-from handle gets the empty node, so it stays usable and its destructor releases
// nothing real.
cMemBlock::cMemBlock(cMemBlock&& other) noexcept : mNode(std::exchange(other.mNode, &emptyNode())) {}

cMemBlock& cMemBlock::operator=(const cMemBlock& other)
{
    if (mNode != other.mNode)
        Adopt(other.mNode->ref());
    return *this;
}

cMemBlock& cMemBlock::operator=(cMemBlock&& other) noexcept
{
    if (this != &other)
        Adopt(std::exchange(other.mNode, &emptyNode()));
    return *this;
}

cMemBlock::~cMemBlock()
{
    mNode->release();
}

void cMemBlock::Adopt(node* n)
{
    // The new node is in place before the old one is released, so destructors run by that release
    // never see this handle pointing at a dying node.
    node* old = std::exchange(mNode, n);
    old->release();
}

void cMemBlock::Release()
{
    Adopt(&emptyNode());
}

const void* cMemBlock::GetData() const
{
    return mNode->payload();
}

void* cMemBlock::GetData()
{
    // clone() may return a different node and has then already dropped this handle's reference to
    // the old one, so the result must be stored.
    mNode = mNode->clone();
    return mNode->payload();
}

uint32_t cMemBlock::GetType() const
{
    return mNode->mType;
}
bool cMemBlock::IsEmpty() const
{
    return mNode == &emptyNode();
}

bool markVisited(const cMemBlock& block, CBrick* brick)
{
    auto* command = dynamic_cast<cCommandNode*>(block.GetNode());
    return command ? command->markVisited(brick) : true;
}

cCommandNode::cCommandNode(int growthStep)
    : mItems(new CBrick*[growthStep]), mCapacity(growthStep), mStep(growthStep)
{
}

cCommandNode::~cCommandNode()
{
    delete[] mItems;
}

bool cCommandNode::markVisited(CBrick* brick)
{
    CSingleLock lock(&mListLock, true);
    for (int i = 0; i < mCount; ++i)
        if (mItems[i] == brick)
            return false;
    // Grows by a fixed step: with a step of 10, the eleventh distinct brick moves the list from 10
    // to 20 entries.
    if (mCount == mCapacity) {
        auto* grown = new CBrick*[mCapacity + mStep];
        std::memcpy(grown, mItems, sizeof(CBrick*) * mCount);
        delete[] mItems;
        mItems = grown;
        mCapacity += mStep;
    }
    mItems[mCount++] = brick;
    return true;
}

int cCommandNode::VisitedCount()
{
    CSingleLock lock(&mListLock, true);
    return mCount;
}

int cCommandNode::VisitedCapacity()
{
    CSingleLock lock(&mListLock, true);
    return mCapacity;
}
