#pragma once

#include "platform/diduda/memblock.h"
#include "platform/diduda/blockpool.h"
#include "platform/diduda/payload.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

// A data block over payload record T with the default kind K: archive bytes, parsed records,
// elementary streams. Nodes come from a free-node pool of this instantiation (one per plug-in,
// since plug-ins are built with hidden visibility), best fit first; a writer gets a private copy
// when the node is shared. cStructBlock<unsigned char, K> is the raw byte block: its payload is
// exactly the byte count given, with no record in front.
template <class T, uint32_t K> class cStructBlock : public cMemBlock
{
public:
    static constexpr bool kRawBytes = std::is_same_v<T, unsigned char>;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    class node final : public cMemBlock::node
    {
    public:
        // Takes a free node through the pool (or fresh memory) and fills the payload; `tail` zero
        // bytes follow it, outside its size.
        static node* create(int32_t refs, uint32_t kind, uint32_t size, const void* src, uint32_t tail = 0)
        {
            const uint64_t span = uint64_t(size) + tail;
            void* memory = nullptr;
            if (!sClosed && span <= UINT32_MAX) {
                chainlist& pool = chain();
                pool.lock.Lock();
                memory = pool.take(uint32_t(span));
                pool.lock.Unlock();
            }
            if (!memory)
                memory = ::operator new(sizeof(node) + size_t(span));
            node* n = new (memory) node();
            n->mRefs = refs;
            n->mType = kind;
            n->mSize = size;
            n->mTail = tail;
            blockpayload::fill<T>(n->mPayload, size, src);
            if (tail)
                std::memset(static_cast<unsigned char*>(n->payload()) + size, 0, tail);
            return n;
        }

        void release() override
        {
            if (!dropRef())
                return;
            // Known to the pool by all it holds, the tail included.
            const uint32_t size = uint32_t(std::min<uint64_t>(uint64_t(mSize) + mTail, UINT32_MAX));
            if (sClosed) { // the pool is gone (process exit): free directly
                this->~node();
                ::operator delete(static_cast<void*>(this));
                return;
            }
            this->~node();
            chainlist& pool = chain();
            pool.lock.Lock();
            const bool pooled = pool.putFront(this, size);
            pool.lock.Unlock();
            if (!pooled)
                ::operator delete(static_cast<void*>(this));
        }

        // Copy-on-write: a shared node is copied into a new one with one reference, which the
        // calling handle takes over; the old node keeps the other holders.
        cMemBlock::node* clone() override
        {
            if (mRefs.load(std::memory_order_acquire) == 1)
                return this;
            node* copy = create(1, mType, mSize, mPayload, mTail);
            release();
            return copy;
        }

        void* payload() override { return mPayload; }

        static size_t FreeNodeCount()
        {
            if (sClosed)
                return 0;
            CSingleLock lock(&chain().lock, true);
            return chain().count();
        }
        static std::vector<uint32_t> FreeNodeSizes()
        {
            if (sClosed)
                return {};
            CSingleLock lock(&chain().lock, true);
            return chain().sizes();
        }

    private:
        node() = default;
        ~node() override { blockpayload::destroy<T>(mPayload); }

        // The pool of this instantiation; it frees its nodes when the module goes.
        struct pool_holder
        {
            chainlist list;
            ~pool_holder() { sClosed = true; }
        };
        static chainlist& chain()
        {
            static pool_holder holder;
            return holder.list;
        }
        static inline bool sClosed = false;

        // Aligned as fresh heap memory whatever T is: receivers read packed wire records, whose
        // fields are read where they stand.
        alignas(alignof(T) > blockpayload::kPayloadAlign
                    ? alignof(T)
                    : blockpayload::kPayloadAlign) unsigned char mPayload[sizeof(T)];
    };

    // A block whose payload is T (or, for the raw byte block, the bytes) followed by extra bytes,
    // filled from src when given. Without a source and with extra bytes the payload is left
    // unset for the caller to fill.
    explicit cStructBlock(const T* src = nullptr, int extra = 0, uint32_t kind = K)
    {
        Adopt(node::create(1, kind, PayloadSize(extra), src));
    }

    // A record and extra bytes from separate places, e.g. a header and the bytes it describes.
    cStructBlock(const T& record, const void* extraBytes, uint32_t extraCount,
                 uint32_t kind = K) requires(!kRawBytes)
        : cMemBlock(RecordNode(record, extraCount, 0, kind))
    {
        if (extraCount)
            std::memcpy(static_cast<char*>(mNode->payload()) + sizeof(T), extraBytes, extraCount);
    }

    // The record and `extraCount` bytes after it, left for the caller to fill, followed by `tail`
    // zero bytes that the payload size does not count (GetTailSize).
    static cStructBlock WithTail(const T& record, uint32_t extraCount, uint32_t tail,
                                 uint32_t kind = K) requires(!kRawBytes)
    {
        return cStructBlock(adopt_t{}, RecordNode(record, extraCount, tail, kind));
    }

    // A view of a received block; the receiver has checked its kind.
    explicit cStructBlock(const cMemBlock& other) : cMemBlock(other) {}

    cStructBlock(const cStructBlock&) = default;
    cStructBlock(cStructBlock&&) noexcept = default;
    cStructBlock& operator=(const cStructBlock&) = default;
    cStructBlock& operator=(cStructBlock&&) noexcept = default;

    virtual int GetExtraSize() const { return int(GetSize()) - int(sizeof(T)); }

    const T* GetRecord() const { return static_cast<const T*>(cMemBlock::GetData()); }
    T* GetWritableRecord() { return static_cast<T*>(cMemBlock::GetData()); }
    const unsigned char* GetBytes() const { return static_cast<const unsigned char*>(cMemBlock::GetData()); }
    unsigned char* GetWritableBytes() { return static_cast<unsigned char*>(cMemBlock::GetData()); }
    // The bytes after the record (for the raw byte block: all of them).
    const unsigned char* GetExtra() const { return GetBytes() + (kRawBytes ? 0 : sizeof(T)); }
    unsigned char* GetWritableExtra() { return GetWritableBytes() + (kRawBytes ? 0 : sizeof(T)); }

    static uint32_t PayloadSize(int extra)
    {
        const uint32_t more = extra > 0 ? uint32_t(extra) : 0;
        return kRawBytes ? more : uint32_t(sizeof(T)) + more;
    }

private:
    struct adopt_t
    {
    };
    // Takes over the one reference of a node just made.
    cStructBlock(adopt_t, cMemBlock::node* made) : cMemBlock(made) {}

    static node* RecordNode(const T& record, uint32_t extraCount, uint32_t tail, uint32_t kind)
    {
        node* n = node::create(1, kind, uint32_t(sizeof(T)) + extraCount, nullptr, tail);
        void* p = n->payload();
        if constexpr (std::is_trivially_copyable_v<T>)
            new (p) T(record);
        else
            *static_cast<T*>(p) = record;
        return n;
    }
};

// The raw byte block: readers' archive bytes ("RDat") and the like.
template <uint32_t K> using cRawBlock = cStructBlock<unsigned char, K>;
