#pragma once

#include "platform/diduda/commandblock.h"
#include "platform/diduda/structblock.h"
#include "bricks/messages/catalogue/catalogue.h"

#include <QString>

#include <cstdint>

// The message vocabulary: one block type for every message kind, the reading of a received block's
// payload and sub-kind, and builders for the blocks most bricks send. Every brick, tool and test
// speaks through these names. Each plug-in that includes this compiles its own instantiations (and
// so its own node pools).

// ---- data blocks
using cRawDataBlock = cRawBlock<mk::kRawData>;
using cHeaderBlock = cStructBlock<HDR_T, mk::kVRC3Header>;
using cIndexBlock = cStructBlock<IDX_T, mk::kVRC3Index>;
using cArchiveHeaderBlock = cStructBlock<ARCHIVE_T_HDR, mk::kVRC3ArchiveHeader>;
using cDataBlock = cStructBlock<DATA_T, mk::kVRC3Data>;
using cParserTagBlock = cStructBlock<TParserTag, mk::kParserTag>;
using cStreamTagBlock = cStructBlock<TStreamTag, mk::kStreamTag>;
using cDecoderTagBlock = cStructBlock<TStreamTag, mk::kDecoderTag>;
using cVideoFrameBlock = cStructBlock<TVideoData, mk::kCodedVideo>;
using cVideoPictureBlock = cStructBlock<TVideoData, mk::kRawVideo>;
using cCodedSoundBlock = cStructBlock<TSoundData, mk::kCodedSound>;
using cSoundBlock = cStructBlock<TSoundData, mk::kRawSound>;
using cEncodedTextBlock = cStructBlock<TEncodedText, mk::kEncodedText>;
using cRawBinaryBlock = cStructBlock<TRawBinaryData, mk::kRawBinary>;
// "SPrc", "SFin": an i32 progress or result of a fragment save.
using cSaveResultBlock = cStructBlock<int32_t, mk::kSaveFinished>;

// The socket messages between a network reader and its socket brick (cSocketOpen ... cSocketEnd)
// belong to the brick framework: platform/diduda/socketrecords.h.

// ---- commands
using cRequestChunkCmd = cCommandBlock<TCmdRequestChunk, mk::kRequestChunk>;
using cChunkRequestCmd = cCommandBlock<TCmdRequestChunk, mk::kVRC3ChunkRequest>;
using cChunkInfoCmd = cCommandBlock<TVRC3ChunkInfo, mk::kVRC3ParserChunkRequest>;
using cDataRequestCmd = cCommandBlock<uint32_t, mk::kDataRequest>;
using cPlayCmd = cCommandBlock<TCmdPlay, mk::kPlay>;
using cPlay3Cmd = cCommandBlock<TVRC3Play, mk::kVRC3Play>;
using cGetTimeRangeCmd = cCommandBlock<TGetTimeRange, mk::kGetTimeRange>;
using cGetActivityCmd = cCommandBlock<TCmdGetActivity, mk::kGetActivity>;
using cActivityRequestCmd = cCommandBlock<TVRC3ActivityRequest, mk::kVRC3ActivityRequest>;
using cPreviewRequestCmd = cCommandBlock<TCmdGetPreview, mk::kGetPreview>;
using cChannelOnCmd = cCommandBlock<TChannelOn, mk::kChannelOn>;
using cArchivesRequestCmd = cCommandBlock<uint32_t, mk::kArchivesRequest>;
using cArchivesInfoCmd = cCommandBlock<TArchivesInfo, mk::kArchivesInfo>;
using cNextEventFileCmd = cCommandBlock<uint32_t, mk::kNextEventFile>;
// "sm+3", "sm-3": safe mode on, off; the payload word is not read.
using cSafeModeCmd = cCommandBlock<uint32_t, mk::kSafeModeOn>;
using cSaveCmd = cCommandBlock<uint32_t, mk::kSave>;
using cSaveCancelCmd = cCommandBlock<uint32_t, mk::kSaveCancel>;
using cLoginRequestCmd = cCommandBlock<TKarn3AuthorizationRequest, mk::kAuthorizationRequest>;
using cLoginAnswerCmd = cCommandBlock<TKarn3AuthorizationRespond, mk::kAuthorizationRespond>;
using cLoginUpdateCmd = cCommandBlock<TKarn3AuthorizationUpdate, mk::kAuthorizationUpdate>;
using cUIRequestCmd = cCommandBlock<TModalUIRequest, mk::kModalUIRequest>;
using cPtzCmd = cCommandBlock<SPTZCommand, mk::kPTZCommand>;
using cUrlUpdateAnswerCmd = cCommandBlock<SNetUrlUpdateResp, mk::kNetUrlUpdateResp>;
using cAccelCmd = cCommandBlock<SHWAccelerationContext, mk::kHWAcceleration>;

// ---- notifications: one kind ("ntfy"), told apart by the sub-kind their record begins with
template <class T> using cNotifyBlock = cCommandBlock<T, mk::kNotify>;

// The levels the senders of message notifications give.
inline constexpr int32_t kStreamLevel = 3;
inline constexpr int32_t kSourceLevel = 5;
inline constexpr int32_t kReaderLevel = 6;

// ---- reading a received block

// The payload of a received block read as T, or null when the block is too small to hold one. The
// receiver has checked the kind (and, for notifications, the sub-kind) first.
template <class T> const T* payloadOf(const cMemBlock& block)
{
    if (block.GetSize() < sizeof(T))
        return nullptr;
    return static_cast<const T*>(block.GetData());
}

// The sub-kind of a notification; 0 for any other block and for one too short to hold it.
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

// ---- building the common blocks

// "NMsg" from a brick of class word `sender` at `level`.
inline cNotifyBlock<TNotifyMessage> messageNotify(uint32_t sender, int32_t level, uint32_t msgClass, uint32_t code,
                                                  const QString& title = {}, const QString& text = {})
{
    TNotifyMessage m;
    m.sender = sender;
    m.msgClass = msgClass;
    m.code = code;
    m.level = level;
    m.title = title;
    m.text = text;
    return cNotifyBlock<TNotifyMessage>(&m);
}

// "Chun": a chunk request from downstream (mode TCmdRequestChunk::kContaining or kNext).
inline cRequestChunkCmd requestChunk(uint64_t timeMs, uint32_t mode)
{
    const TCmdRequestChunk r{timeMs, mode};
    return cRequestChunkCmd(&r);
}

// "CRq3": a chunk request to the parser and readers.
inline cChunkRequestCmd chunkRequest(uint64_t timeMs, uint32_t mode)
{
    const TCmdRequestChunk r{timeMs, mode};
    return cChunkRequestCmd(&r);
}

// "Play" to the source and stream bricks.
inline cPlayCmd playCmd(uint64_t timeMs, uint8_t direction = kPlayForward, TPlaySpeed speed = 1)
{
    TCmdPlay p;
    p.time = timeMs;
    p.direction = direction;
    p.speed = speed;
    return cPlayCmd(&p);
}

// "Pla3" to the readers.
inline cPlay3Cmd play3Cmd(uint64_t timeMs, uint8_t direction = kPlayForward, TPlaySpeed speed = 1,
                          uint64_t position = kNoChunk)
{
    TVRC3Play p;
    p.position = position;
    p.time = timeMs;
    p.speed = speed;
    p.direction = direction;
    return cPlay3Cmd(&p);
}
