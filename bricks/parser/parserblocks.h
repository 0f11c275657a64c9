#pragma once

#include "platform/diduda/commandblock.h"
#include "platform/diduda/structblock.h"
#include "bricks/messages/catalogue/catalogue.h"

#include <cstddef>

// The blocks the parser takes and makes, shared with the bricks that read its output. Each plug-in
// that includes this compiles its own instantiations (and so its own node pools).
using cRawDataBlock = cRawBlock<mk::kRawData>;
using cHeaderBlock = cStructBlock<HDR_T, mk::kVRC3Header>;
using cIndexBlock = cStructBlock<IDX_T, mk::kVRC3Index>;
using cArchiveHeaderBlock = cStructBlock<ARCHIVE_T_HDR, mk::kVRC3ArchiveHeader>;
using cDataBlock = cStructBlock<DATA_T, mk::kVRC3Data>;
using cParserTagBlock = cStructBlock<TParserTag, mk::kParserTag>;
using cStreamTagBlock = cStructBlock<TStreamTag, mk::kStreamTag>;

using cChunkRequestCmd = cCommandBlock<TCmdRequestChunk, mk::kVRC3ChunkRequest>;
using cChunkInfoCmd = cCommandBlock<TVRC3ChunkInfo, mk::kVRC3ParserChunkRequest>;
using cPlay3Cmd = cCommandBlock<TVRC3Play, mk::kVRC3Play>;
using cDataRequestCmd = cCommandBlock<uint32_t, mk::kDataRequest>;
template <class T> using cNotifyBlock = cCommandBlock<T, mk::kNotify>;

// The payload of a received block read as T, or null when the block is too small to hold one. The
// receiver has checked the kind (and, for notifications, the sub-kind) first.
template <class T> const T* payloadOf(const cMemBlock& block)
{
    if (block.GetSize() < sizeof(T))
        return nullptr;
    return static_cast<const T*>(block.GetData());
}

// The sub-kind of a notification; 0 when the block carries none.
inline uint32_t notifySubKind(const cMemBlock& block)
{
    if (block.GetType() != mk::kNotify)
        return 0;
    const TNotifyBase* base = payloadOf<TNotifyBase>(block);
    return base ? base->subKind : 0;
}

// The sub-kind of a stream tag block; 0 for any other block.
inline uint32_t streamTagKind(const cMemBlock& block)
{
    if (block.GetType() != mk::kStreamTag)
        return 0;
    const TStreamTag* tag = payloadOf<TStreamTag>(block);
    return tag ? tag->subKind : 0;
}
