#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vrc3 {

// Calls f(offset) for each zero 32-bit word of `bytes` whose address is a multiple of 4, in
// order, until f returns false. Any run of seven or more zero bytes holds such a word, so a search
// for such a run need only look closely near these, and most data has next to none of them.
template <class F> void forEachZeroWord(std::span<const uint8_t> bytes, F&& f)
{
    if (bytes.size() < 4)
        return;
    const uint8_t* const begin = bytes.data();
    const uint8_t* const end = begin + bytes.size();
    const auto zeroAt = [](const uint8_t* q) {
        uint32_t w;
        std::memcpy(&w, q, sizeof w);
        return w == 0;
    };
    const uint8_t* p = begin + ((4 - reinterpret_cast<uintptr_t>(begin) % 4) % 4);
#if defined(__SSE2__)
    for (; p + 4 <= end && reinterpret_cast<uintptr_t>(p) % 16 != 0; p += 4)
        if (zeroAt(p) && !f(size_t(p - begin)))
            return;
    const __m128i zero = _mm_setzero_si128();
    for (; p + 64 <= end; p += 64) {
        const auto* v = reinterpret_cast<const __m128i*>(p);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(_mm_load_si128(v), zero),
                                                      _mm_cmpeq_epi32(_mm_load_si128(v + 1), zero)),
                                         _mm_or_si128(_mm_cmpeq_epi32(_mm_load_si128(v + 2), zero),
                                                      _mm_cmpeq_epi32(_mm_load_si128(v + 3), zero)));
        if (_mm_movemask_epi8(any) == 0)
            continue;
        for (const uint8_t* q = p; q < p + 64; q += 4)
            if (zeroAt(q) && !f(size_t(q - begin)))
                return;
    }
#endif
    for (; p + 4 <= end; p += 4)
        if (zeroAt(p) && !f(size_t(p - begin)))
            return;
}

} // namespace vrc3
