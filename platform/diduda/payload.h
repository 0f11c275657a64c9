#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

// How a block's payload is filled when its node is built, shared by both block families.
namespace blockpayload {

// Every payload starts at this alignment (that of fresh heap memory), whatever its record.
inline constexpr size_t kPayloadAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// A record that owns resources (texts) always lives as a record: built from the source or by its
// default constructor, destroyed with the node; bytes beyond it are copied raw. A plain record is
// built (and copied) only when the payload is exactly its size; otherwise the source bytes are
// copied raw, or the payload is left as allocated when there is no source.
template <class T> void fill(void* payload, uint32_t size, const void* src)
{
    if constexpr (!std::is_trivially_copyable_v<T>) {
        if (src)
            new (payload) T(*static_cast<const T*>(src));
        else
            new (payload) T();
        if (src && size > sizeof(T))
            std::memcpy(static_cast<char*>(payload) + sizeof(T), static_cast<const char*>(src) + sizeof(T),
                        size - sizeof(T));
    } else if (size == sizeof(T)) {
        if (src)
            new (payload) T(*static_cast<const T*>(src));
        else
            new (payload) T();
    } else if (size != 0 && src) {
        std::memcpy(payload, src, size);
    }
}

template <class T> void destroy(void* payload)
{
    if constexpr (!std::is_trivially_copyable_v<T>)
        static_cast<T*>(payload)->~T();
}

} // namespace blockpayload
