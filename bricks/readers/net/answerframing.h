#pragma once

#include "bricks/readers/net/requests.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Where the recorder's answers end. Every length and count read from an answer is checked in
// 64-bit arithmetic against the cap of its kind before anything is buffered for it; an answer
// over its cap, or one that can never be framed, is reported so that the connection is closed
// rather than left waiting with a growing buffer.
namespace netproto {

// Caps per answer kind.
inline constexpr uint64_t kMaxStartStopBytes = 1u << 20;
inline constexpr uint64_t kMaxFileListItems = 1u << 20; // 16 MiB of items
inline constexpr uint64_t kMaxStateLineBytes = 64;
inline constexpr uint64_t kMaxEventGroups = 1u << 20;
inline constexpr uint64_t kMaxEventBytes = 16u << 20;
inline constexpr uint64_t kMaxArchiveAnswerBytes = 64u << 20;

inline constexpr uint32_t kActivityTag = 0x41435456u;
inline constexpr uint8_t kActivityVersion = 1;
inline constexpr uint32_t kEventsHead = 0xE5E5E506u;
inline constexpr uint32_t kEventsTail = 0xE5E5E507u;

struct TFrame
{
    enum class eStatus : uint8_t
    {
        NeedMore,    // size: bytes wanted before asking again
        Complete,    // size: the answer's length
        Unframeable, // error says why; the bytes can never form this answer
    };
    eStatus status = eStatus::NeedMore;
    uint64_t size = 0;
    const char* error = nullptr;

    bool complete() const { return status == eStatus::Complete; }
    bool unframeable() const { return status == eStatus::Unframeable; }
};

// Frames the answer of one request from the bytes received for it so far (its first byte first).
// Walks of long answers (events) resume where the last call stopped; reset() before another answer.
class cAnswerFramer
{
public:
    void reset();
    TFrame frame(eRequest kind, std::span<const uint8_t> bytes);

private:
    TFrame frameEvents(std::span<const uint8_t> bytes);

    uint64_t mGroups = 0;    // event groups walked
    uint64_t mGroupsEnd = 8; // offset after the last walked group
};

// The login exchange.
inline constexpr char kLoginAccepted[] = "LENGTH=16\r\nKARN_ANSWER=OK\r\n";
inline constexpr char kLoginRefused[] = "LENGTH=19\r\nKARN_ANSWER=ERROR\r\n";
inline constexpr size_t kLoginAcceptedSize = sizeof kLoginAccepted - 1; // 27
inline constexpr size_t kLoginRefusedSize = sizeof kLoginRefused - 1;   // 30

enum class eLoginAnswer : uint8_t
{
    NeedMore,
    Accepted, // the first 27 bytes are the success answer
    Refused,
    Garbage,     // bytes that are no login answer at all: drop them and wait on
    Unframeable, // begins like an answer but is neither: the connection is no good
};

// The reading of a login answer, one for every client: success, refusal, or more than 6 bytes
// not beginning with "LENGTH=" (dropped); bytes that begin with "LENGTH=" and can no longer become
// either answer are unframeable. Bytes that are no refusal never count as one.
eLoginAnswer checkLogin(std::span<const uint8_t> bytes);

} // namespace netproto
