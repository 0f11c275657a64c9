#pragma once

#include "bricks/messages/catalogue/blocks.h"

#include <optional>
#include <span>

// The record bytes of a data record block after its head of `head` bytes; empty when the block
// is shorter.
inline std::span<const uint8_t> recordBytesAfter(const cMemBlock& block, size_t head)
{
    if (block.GetSize() < head)
        return {};
    return {static_cast<const uint8_t*>(block.GetData()) + head, block.GetSize() - head};
}

// The 8-byte head of a video record block (record head and video head), when the block holds one.
inline std::optional<DATA_T_VIDEO> videoHeadOf(const cMemBlock& block)
{
    if (block.GetSize() < sizeof(DATA_T_VIDEO))
        return std::nullopt;
    return decoded<DATA_T_VIDEO>({static_cast<const uint8_t*>(block.GetData()), sizeof(DATA_T_VIDEO)});
}

// The 4-byte head of a data record block.
inline std::optional<DATA_T> recordHeadOf(const cMemBlock& block)
{
    if (block.GetSize() < sizeof(DATA_T))
        return std::nullopt;
    return decoded<DATA_T>({static_cast<const uint8_t*>(block.GetData()), sizeof(DATA_T)});
}
