#pragma once

#include "platform/diduda/commandblock.h"
#include "platform/diduda/structblock.h"
#include "bricks/messages/catalogue/catalogue.h"

// The message blocks the recorder-disk reader takes and sends.
using cDiskChunkRequestBlock = cCommandBlock<TCmdRequestChunk, mk::kVRC3ChunkRequest>;
using cDiskChunkInfoBlock = cCommandBlock<TVRC3ChunkInfo, mk::kVRC3ParserChunkRequest>;
using cDiskPlayBlock = cCommandBlock<TVRC3Play, mk::kVRC3Play>;
using cDiskPreviewRequestBlock = cCommandBlock<TCmdGetPreview, mk::kGetPreview>;
using cDiskActivityRequestBlock = cCommandBlock<TVRC3ActivityRequest, mk::kVRC3ActivityRequest>;
using cDiskChannelOnBlock = cCommandBlock<TChannelOn, mk::kChannelOn>;
using cDiskWordBlock = cCommandBlock<uint32_t, mk::kArchivesRequest>;
using cDiskArchivesInfoBlock = cCommandBlock<TArchivesInfo, mk::kArchivesInfo>;
using cDiskChunkOfferBlock = cCommandBlock<TVRC3ChunkRequestNotify, mk::kNotify>;
using cDiskResetBlock = cCommandBlock<TVRC3ResetNotify, mk::kNotify>;
using cDiskGistBlock = cCommandBlock<TActivityGist, mk::kNotify>;
using cDiskEventListBlock = cCommandBlock<TEventList, mk::kNotify>;
using cDiskMessageBlock = cCommandBlock<TNotifyMessage, mk::kNotify>;
using cDiskRawDataBlock = cRawBlock<mk::kRawData>;

// The payload record of a received block, or null when the block is too small to hold one.
template <class T> const T* diskRecordOf(const cMemBlock& block)
{
    if (block.GetSize() < sizeof(T))
        return nullptr;
    return static_cast<const T*>(block.GetData());
}
