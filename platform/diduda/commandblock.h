#pragma once

#include "platform/diduda/commandnode.h"
#include "platform/diduda/payload.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// A command block over payload record T with the default kind K: commands travel upstream,
// notifications ("ntfy") downstream. Each node is allocated for its block and freed with it; it
// is never copied on write (a change is seen by every holder) and carries the list of bricks
// that have handled it, of element E growing by Step entries.
template <class T, uint32_t K, class E = CBrick*, int Step = 10> class cCommandBlock : public cMemBlock
{
    static_assert(std::is_same_v<E, CBrick*>, "visited lists hold bricks");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

public:
    class node final : public cCommandNode
    {
    public:
        static node* create(int32_t refs, uint32_t kind, uint32_t size, const void* src)
        {
            node* n = new (::operator new(sizeof(node) + size)) node();
            n->mRefs = refs;
            n->mType = kind;
            n->mSize = size;
            blockpayload::fill<T>(n->mPayload, size, src);
            return n;
        }

        void release() override
        {
            const bool last = dropRef();
            if (!last)
                return;
            this->~node();
            ::operator delete(static_cast<void*>(this));
        }

        void* payload() override { return mPayload; }

    private:
        node() : cCommandNode(Step) {}
        ~node() override { blockpayload::destroy<T>(mPayload); }

        // Aligned as fresh heap memory whatever T is: receivers read packed wire records, whose
        // fields are read where they stand.
        alignas(alignof(T) > blockpayload::kPayloadAlign
                    ? alignof(T)
                    : blockpayload::kPayloadAlign) unsigned char mPayload[sizeof(T)];
    };

    // size is the whole payload size.
    explicit cCommandBlock(const T* src = nullptr, uint32_t size = sizeof(T), uint32_t kind = K)
    {
        Adopt(node::create(1, kind, size, src));
    }

    // A view of a received block; the receiver has checked its kind.
    explicit cCommandBlock(const cMemBlock& other) : cMemBlock(other) {}

    cCommandBlock(const cCommandBlock&) = default;
    cCommandBlock(cCommandBlock&&) noexcept = default;
    cCommandBlock& operator=(const cCommandBlock&) = default;
    cCommandBlock& operator=(cCommandBlock&&) noexcept = default;

    const T* GetRecord() const { return static_cast<const T*>(cMemBlock::GetData()); }
    // The shared payload itself: every holder sees the change.
    T* GetWritableRecord() { return static_cast<T*>(cMemBlock::GetData()); }
    const unsigned char* GetBytes() const { return static_cast<const unsigned char*>(cMemBlock::GetData()); }

    // True the first time this brick handles this command.
    bool markVisited(CBrick* brick) const { return ::markVisited(*this, brick); }
};
