#pragma once

// Reading what a brick sent by kind. A block's kind is its type word, or for a notification its
// sub-kind, or for a stream tag its tag kind: ofKind matches any of the three.
#include "bricks/messages/catalogue/blocks.h"

#include <cstdint>
#include <vector>

// The blocks of the kind, in order.
std::vector<cMemBlock> ofKind(const std::vector<cMemBlock>& blocks, uint32_t kind);

// The most telling kind of each block: the sub-kind of a notification or tag, else its type.
std::vector<uint32_t> kindsOf(const std::vector<cMemBlock>& blocks);
