/*
 * Turns byte arrays into raw data blocks for a brick and reads times and trailing bytes out of the
 * blocks it sent.
 */
#pragma once

// Blocks for bricks driven by hand and readers of what they sent.
#include "bricks/messages/catalogue/blocks.h"
#include "tests/support/bricks/blockkinds.h"
#include "tests/support/bricks/handrig.h"

#include <QByteArray>

inline cMemBlock rawBlock(const QByteArray& bytes)
{
    return cRawDataBlock(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
}

inline uint64_t tagTime(const cMemBlock& block)
{
    return payloadOf<TStreamTag>(block)->time;
}

inline QByteArray extraBytes(const cMemBlock& block, size_t head)
{
    const auto* p = static_cast<const char*>(block.GetData());
    // Comparing first keeps the unsigned subtraction from wrapping; a block shorter than head
    // gives an empty array.
    return block.GetSize() >= head ? QByteArray(p + head, qsizetype(block.GetSize() - head)) : QByteArray();
}
