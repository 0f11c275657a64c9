#pragma once

#include <cstdint>

// The commands of the recorder's archive services, as the network reader queues them on its
// connections. Each request waits in its connection's list until its answer is complete.
namespace netproto {

enum class eRequest : uint8_t
{
    StartStop,        // "GET_START_STOP"
    FileList,         // "GET_FILE_LIST"
    IndexState,       // "GET_FILE_LIST_STATE"
    ChunkAtTime,      // "GET_TIME_"
    PreviewAtTime,    // "GOTO_TIME_"
    ChunkByIndex,     // "GET_INDEX_"
    GotoIndex,        // "GOTO_INDEX_"
    ChunkBeforeIndex, // "GET_PREV_INDEX_"
    Activity,         // "GET_ACTIV_" with its channel selection
    Events,           // "GET_ALL_EVENTS_"
    SafeModeOn,       // "SAFE_MODE_ON"
    SafeModeOff,      // "SAFE_MODE_OFF"
};

inline constexpr int kRequestKinds = 12;

// Answers of these are raw archive bytes handed on to the parser piece by piece; their end is
// found by the parser, not by framing.
constexpr bool carriesArchiveBytes(eRequest kind)
{
    return kind == eRequest::ChunkAtTime || kind == eRequest::PreviewAtTime ||
           kind == eRequest::ChunkByIndex || kind == eRequest::GotoIndex ||
           kind == eRequest::ChunkBeforeIndex;
}

// Requests whose finished answer restarts the chunk clock (previews and jumps do not).
constexpr bool isChunkFetch(eRequest kind)
{
    return kind == eRequest::ChunkAtTime || kind == eRequest::ChunkByIndex ||
           kind == eRequest::ChunkBeforeIndex;
}

struct TNetRequest
{
    eRequest kind = eRequest::IndexState;
    bool sent = false;
    int timeoutMs = 30000;
    bool finishOnTimeout = false;
    uint64_t first = 0;  // time in ms or chunk position
    uint64_t second = 0; // second time in ms
    int32_t cells = 0;
    int32_t channel = 0;
    int64_t sentAtMs = 0; // monotonic clock when last written
};

const char* requestName(eRequest kind);

} // namespace netproto
