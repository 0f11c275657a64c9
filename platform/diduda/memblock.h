#pragma once

#include "platform/diduda/criticalsection.h"
#include "platform/diduda/export.h"

#include <atomic>
#include <cstdint>

class CBrick;

// A message block: a handle onto a shared, reference-counted node that carries a kind (FourCC),
// a payload size and the payload. Copying a handle shares its node. The typed families
// cStructBlock (data) and cCommandBlock (commands and notifications) build their nodes; a
// receiver holds what arrives as a cMemBlock and builds the view that belongs to its kind.
class DIDUDA_EXPORT cMemBlock
{
public:
    class DIDUDA_EXPORT node
    {
    public:
        node();
        virtual ~node();
        node(const node&) = delete;
        node& operator=(const node&) = delete;

        // Adds a reference and returns the node.
        virtual node* ref();
        // Drops a reference; at zero the node is freed or pooled by the family that made it.
        // Being virtual, it always runs the code of the module that created the node.
        virtual void release();
        // The node a writer may change: data nodes copy themselves when shared, others do not.
        virtual node* clone();
        // Where the payload begins; null for the empty node.
        virtual void* payload();

        // Drops one reference; true when it was the last, and the caller frees or pools the node.
        bool dropRef() { return mRefs.fetch_sub(1, std::memory_order_acq_rel) == 1; }

        std::atomic<int32_t> mRefs{1};
        uint32_t mType = 0;
        uint32_t mSize = 0; // payload bytes
        // Zero bytes that follow the payload without counting in its size, for a reader that
        // reads ahead of what it decodes (a coded frame's decoder); 0 for most nodes.
        uint32_t mTail = 0;
    };

    // The shared empty node of every default-built handle. It is never freed, so it keeps no count.
    static node& mDefNode;

    cMemBlock();
    cMemBlock(const cMemBlock& other);
    cMemBlock(cMemBlock&& other) noexcept;
    cMemBlock& operator=(const cMemBlock& other);
    cMemBlock& operator=(cMemBlock&& other) noexcept;
    virtual ~cMemBlock();

    virtual const void* GetData() const;
    // Copy-on-write for data blocks; a command block's payload is shared by every holder.
    virtual void* GetData();
    virtual uint32_t GetType() const;
    virtual bool IsEmpty() const;

    // Drops the node; the handle becomes empty.
    void Release();

    uint32_t GetSize() const { return mNode->mSize; }
    // The zero bytes after the payload (not part of GetSize).
    uint32_t GetTailSize() const { return mNode->mTail; }
    node* GetNode() const { return mNode; }

protected:
    // Takes over one reference the caller already holds.
    explicit cMemBlock(node* adopted) : mNode(adopted) {}
    void Adopt(node* n);

    node* mNode;
};

// True the first time the brick is recorded on this command or notification, false afterwards.
// A block that is not a command block has no visited list and always reports a first visit.
DIDUDA_EXPORT bool markVisited(const cMemBlock& block, CBrick* brick);
