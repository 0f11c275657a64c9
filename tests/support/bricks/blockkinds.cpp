/*
 * Filters and labels captured blocks by kind, leaving their order unchanged.
 */
#include "tests/support/bricks/blockkinds.h"

std::vector<cMemBlock> ofKind(const std::vector<cMemBlock>& blocks, uint32_t kind)
{
    std::vector<cMemBlock> out;
    for (const cMemBlock& b : blocks)
        if (b.GetType() == kind || notifySubKind(b) == kind || streamTagKind(b) == kind)
            out.push_back(b);
    return out;
}

std::vector<uint32_t> kindsOf(const std::vector<cMemBlock>& blocks)
{
    std::vector<uint32_t> out;
    for (const cMemBlock& b : blocks) {
        const uint32_t sub = notifySubKind(b);
        const uint32_t tag = streamTagKind(b);
        // A zero from either helper means it does not apply, so a plain block falls through to its
        // type word.
        out.push_back(sub ? sub : tag ? tag : b.GetType());
    }
    return out;
}
