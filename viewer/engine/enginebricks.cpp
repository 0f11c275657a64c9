/*
 * Changes the kind of passing stream tags and packs codec names into 32-bit words.
 */
#include "viewer/engine/enginebricks.h"

#include "bricks/messages/catalogue/blocks.h"

cMemBlock relabelTag(const cMemBlock& block, uint32_t from, uint32_t to)
{
    if (block.GetType() != from || block.GetSize() < sizeof(TStreamTag))
        return block;
    const TStreamTag tag = *payloadOf<TStreamTag>(block);
    return cStreamTagBlock(&tag, 0, to);
}

bool cEngineKindRelay::onData(const cMemBlock& block)
{
    return SendData(relabelTag(block, mFrom, mTo));
}

uint32_t codecWord(const char* codec, int size)
{
    uint32_t word = 0;
    // "H264" gives 0x34363248; a shorter text leaves the upper bytes zero.
    for (int i = 0; i < 4 && i < size; ++i)
        word |= uint32_t(uint8_t(codec[i])) << (8 * i);
    return word;
}
