#pragma once

#include "platform/diduda/commandblock.h"
#include "platform/diduda/structblock.h"
#include "bricks/messages/catalogue/catalogue.h"
#include "bricks/parser/parserblocks.h"

#include <QString>
#include <QThread>

// The message blocks the file reader takes and sends; the parser's own blocks (raw data, header,
// index, data and tag blocks) come from the parser's header.
using cChunkRequestBlock = cCommandBlock<TCmdRequestChunk, mk::kVRC3ChunkRequest>;
using cChunkInfoBlock = cCommandBlock<TVRC3ChunkInfo, mk::kVRC3ParserChunkRequest>;
using cPlayBlock = cCommandBlock<TVRC3Play, mk::kVRC3Play>;
using cPreviewRequestBlock = cCommandBlock<TCmdGetPreview, mk::kGetPreview>;
using cActivityRequestBlock = cCommandBlock<TVRC3ActivityRequest, mk::kVRC3ActivityRequest>;
using cArchivesInfoBlock = cCommandBlock<TArchivesInfo, mk::kArchivesInfo>;
using cNotifyBaseBlock = cCommandBlock<TNotifyBase, mk::kNotify>;
using cChunkOfferBlock = cCommandBlock<TVRC3ChunkRequestNotify, mk::kNotify>;
using cResetBlock = cCommandBlock<TVRC3ResetNotify, mk::kNotify>;
using cGistBlock = cCommandBlock<TActivityGist, mk::kNotify>;
using cEventListBlock = cCommandBlock<TEventList, mk::kNotify>;
using cMessageBlock = cCommandBlock<TNotifyMessage, mk::kNotify>;

// The payload record of a received block, or null when the block is too small to hold one.
template <class T> const T* recordOf(const cMemBlock& block)
{
    if (block.GetSize() < sizeof(T))
        return nullptr;
    return static_cast<const T*>(block.GetData());
}

// "'<handler>' in thread 0x<id>", the start of every log line of a brick handler.
inline QString logHead(const char* handler)
{
    return QStringLiteral("'%1' in thread 0x%2")
        .arg(QLatin1String(handler), QString::number(quintptr(QThread::currentThreadId()), 16));
}
