/*
 * Gives the framework tests small numbered records and the blocks that carry them. Two makers pack
 * a source and a sequence number into a data or a command block, and two readers take them back
 * out of a plain cMemBlock.
 */
#pragma once

// Small blocks the framework tests send around.
#include "platform/diduda/commandblock.h"
#include "platform/diduda/structblock.h"
#include "platform/diduda/fourcc.h"

struct TSeq
{
    uint32_t source = 0;
    uint32_t seq = 0;
};

struct TNote
{
    uint32_t subKind = FOURCC("Test");
    uint32_t seq = 0;
};

using cSeqBlock = cStructBlock<TSeq, FOURCC("Seq ")>;
using cSeqCommand = cCommandBlock<TSeq, FOURCC("SeqC")>;
using cNoteBlock = cCommandBlock<TNote, FOURCC("ntfy")>;

inline cSeqBlock seqBlock(uint32_t source, uint32_t seq)
{
    TSeq s{source, seq};
    return cSeqBlock(&s);
}

inline cSeqCommand seqCommand(uint32_t source, uint32_t seq)
{
    TSeq s{source, seq};
    return cSeqCommand(&s);
}

inline uint32_t seqOf(const cMemBlock& b)
{
    // The record is used without a null check, so the block must hold a TSeq.
    return cSeqBlock(b).GetRecord()->seq;
}
inline uint32_t sourceOf(const cMemBlock& b)
{
    return cSeqBlock(b).GetRecord()->source;
}
