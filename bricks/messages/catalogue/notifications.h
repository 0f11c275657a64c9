#pragma once

#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/messages/catalogue/kinds.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <limits>
#include <vector>

class CBrick;

// Notification records: the payloads of "ntfy" command blocks. Every record begins with its u32
// sub-kind, set by its default constructor; a receiver reads that word (TNotifyBase) first.

#pragma pack(push, 1)

struct TNotifyBase
{
    uint32_t subKind = 0;
};
static_assert(sizeof(TNotifyBase) == 4);

// "rset": the play command that caused the reset.
struct TVRC3ResetNotify
{
    uint32_t subKind = mk::kVRC3Reset;
    TVRC3Play play;
};
static_assert(sizeof(TVRC3ResetNotify) == 25);

// "IRN3": a chunk the reader offers.
struct TVRC3ChunkRequestNotify
{
    uint32_t subKind = mk::kVRC3ChunkAvailable;
    TVRC3ChunkInfo info;
};
static_assert(sizeof(TVRC3ChunkRequestNotify) == 22);

// "Fin3": a chunk the parser finished.
struct TVRC3ChunkFinished
{
    uint32_t subKind = mk::kVRC3ChunkFinished;
    TVRC3ChunkInfo info;
};
static_assert(sizeof(TVRC3ChunkFinished) == 22);

// "Gist": an activity histogram; `count` one-byte levels follow.
struct TActivityGist
{
    uint32_t subKind = mk::kActivityGist;
    uint64_t from = 0; // ms
    uint64_t to = 0;   // ms
    uint32_t channel = 0;
    uint32_t count = 0;
};
static_assert(sizeof(TActivityGist) == 28);

// "TimR": the source's time range and the source itself.
struct TSrcTimeRange
{
    uint32_t subKind = mk::kTimeRange;
    uint64_t start = 0; // ms
    uint64_t end = 0;   // ms
    CBrick* source = nullptr;
};
static_assert(sizeof(TSrcTimeRange) == 20 + sizeof(void*));

// "Rdy " (and "RdyD", made outside).
struct TReadyNotification
{
    uint32_t subKind = mk::kReady;
    uint64_t time = 0; // ms
    uint8_t direction = kPlayForward;
    TPlaySpeed speed = 1;
};
static_assert(sizeof(TReadyNotification) == 17);

// The head every stream configuration ("SCfg") begins with.
struct TStreamCfgHead
{
    uint32_t subKind = mk::kStreamConfig;
    uint32_t cfgClass = 0;      // mk::kVideoCfg, kSoundCfg or kTextCfg
    uint32_t outputFormat = 0;  // codec or encoding, e.g. "mp4v", "ima1", "utf8", "many"
    uint32_t outputKind = 0;    // kind of the data blocks that follow
    uint32_t chunkDuration = 0; // ms (3000)
    uint32_t reserved = 0;
};
static_assert(sizeof(TStreamCfgHead) == 24);

// Raw binary streams: the head alone.
struct TBinaryStreamCfg : TStreamCfgHead
{
};
static_assert(sizeof(TBinaryStreamCfg) == 24);

struct TSoundStreamCfg : TStreamCfgHead
{
    uint32_t sampleRate = 0; // Hz
    uint32_t bytesPerSample = 0;
    uint32_t channels = 0;
};
static_assert(sizeof(TSoundStreamCfg) == 36);

// "sm+3", "sm-3".
struct TVRC3SafeModeOn
{
    uint32_t subKind = mk::kSafeModeOn;
};
struct TVRC3SafeModeOff
{
    uint32_t subKind = mk::kSafeModeOff;
};
static_assert(sizeof(TVRC3SafeModeOn) == 4 && sizeof(TVRC3SafeModeOff) == 4);

#pragma pack(pop)

// "NMsg": a message for the user.
struct TNotifyMessage
{
    uint32_t subKind = mk::kNotifyMessage;
    uint32_t sender = 0;   // the sending brick's class word
    uint32_t msgClass = 0; // mk::kMsgWarning, kMsgError, kMsgGeneral, kMsgClear
    uint32_t code = 0;     // mk::kMsg* codes
    int32_t level = -1;    // the sender's level: stream bricks 3, sources 5, readers 6
    QString title;
    QString text;
};

struct TTextStreamCfg : TStreamCfgHead
{
    QByteArray options; // the channel's options text (its encoding option)
};

struct TVideoStreamCfg : TStreamCfgHead
{
    uint32_t width = 0;
    uint32_t height = 0;
    float frameRate = std::numeric_limits<float>::quiet_NaN(); // frames per millisecond
    QByteArray encoding;                                       // the header's text 1
    QByteArray channelName;
    QByteArray archiveName;
    QByteArray timeZone;      // the header's text 2
    uint32_t maskColumns = 0; // 22 when a mask is given
    uint32_t maskRows = 0;    // 18 when a mask is given
    QByteArray motionMask;
};

// One event of an "Evt " list.
struct TEventItem
{
    uint64_t time = 0; // ms
    uint32_t channel = 0;
    QByteArray text;
};

// "Evt ".
struct TEventList
{
    uint32_t subKind = mk::kEventList;
    QList<TEventItem> items;
};

// "Evt2": a byte array holding a table of 8-byte entries {u32 channel; u32 offset of the channel's
// events in the array}, ended by an entry whose offset is 0, then per channel its events, each a
// u64 time in ms and a NUL-ended text, closed by a time of 0 and an empty text.
struct TEventList2
{
    uint32_t subKind = mk::kEventList2;
    QByteArray bytes;
};

// "CCfg": the recorder address in use.
struct TSourceCfg
{
    uint32_t subKind = mk::kSourceConfig;
    QString address;
};

// "UURq".
struct SNetUrlUpdateReq
{
    uint32_t subKind = mk::kNetUrlUpdateReq;
    QString url;
    CBrick* requester = nullptr;
};

// Building and reading the "Evt2" byte array. Reading is bounded by the array: a table or event
// that runs past its end ends the walk there.
struct TEvent2Entry
{
    uint32_t channel = 0;
    uint32_t offset = 0;
};
struct TEvent2Channel
{
    uint32_t channel = 0;
    QList<TEventItem> events; // the items' channel fields are not written
};
// Channels in the order given (the network reader gives them in ascending order).
QByteArray packEventList2(const QList<TEvent2Channel>& channels);
std::vector<TEvent2Entry> eventList2Table(const QByteArray& bytes);
// The events of one channel; empty when the channel has no entry or its events lie outside the array.
QList<TEventItem> eventList2Events(const QByteArray& bytes, uint32_t channel);
// The events of one table entry for a receiver that must not take part of a list: false when the
// run does not end (a time of 0 and an empty text) within the array, or holds more than
// `maxEvents` events. Appends to `out`.
bool eventList2ReadRun(const QByteArray& bytes, const TEvent2Entry& entry, size_t maxEvents,
                       QList<TEventItem>& out);
// Keeps only `channel` in the table: its entry moves to the first place and the second entry is
// cleared. False, and the array unchanged, when the channel has no entry.
bool eventList2KeepChannel(QByteArray& bytes, uint32_t channel);
