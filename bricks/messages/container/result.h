#pragma once

#include <cstddef>

namespace vrc3 {

// Outcome of looking at the bytes of one block.
enum class eStatus : unsigned char
{
    Ok,       // size is the block's length
    NeedMore, // size is how many bytes must be available before asking again
    Invalid,  // error says what is wrong; the bytes cannot be this block
};

struct TSize
{
    eStatus status = eStatus::NeedMore;
    size_t size = 0;
    const char* error = nullptr;

    bool ok() const { return status == eStatus::Ok; }
    static TSize okay(size_t n) { return {eStatus::Ok, n, nullptr}; }
    static TSize needMore(size_t n) { return {eStatus::NeedMore, n, nullptr}; }
    static TSize invalid(const char* e) { return {eStatus::Invalid, 0, e}; }
};

// A parsed block: the value is set only when status is Ok; size is the bytes the block occupies.
template <class T> struct TParsed
{
    eStatus status = eStatus::NeedMore;
    size_t size = 0;
    const char* error = nullptr;
    T value{};

    bool ok() const { return status == eStatus::Ok; }
};

template <class T> TParsed<T> failed(const TSize& s)
{
    return {s.status, s.size, s.error, T{}};
}

} // namespace vrc3
