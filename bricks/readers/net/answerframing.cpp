/*
 * Finds where an answer ends from the bytes received so far, and reads the login reply. For each
 * request kind, frame() takes the length or count at the front, rejects it if it is over its cap,
 * and reports the full size or how many bytes to wait for. Only the event walk keeps state between
 * calls, so the caller must pass the same answer from its first byte each time and call reset()
 * before the next one.
 */
#include "bricks/readers/net/answerframing.h"

#include "bricks/messages/catalogue/bytes.h"

#include <algorithm>
#include <cstring>

namespace netproto {

namespace {

// Little-endian; the caller must have checked that at + 4 bytes are there.
uint32_t u32At(std::span<const uint8_t> b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TFrame needMore(uint64_t n)
{
    return {TFrame::eStatus::NeedMore, n, nullptr};
}
TFrame complete(uint64_t n)
{
    return {TFrame::eStatus::Complete, n, nullptr};
}
TFrame unframeable(const char* why)
{
    return {TFrame::eStatus::Unframeable, 0, why};
}

// A length-known answer: complete once `total` bytes are there.
TFrame sized(std::span<const uint8_t> b, uint64_t total)
{
    return b.size() >= total ? complete(total) : needMore(total);
}

bool startsWith(std::span<const uint8_t> b, const char* text, size_t n)
{
    return b.size() >= n && std::memcmp(b.data(), text, n) == 0;
}

// The bytes so far could still grow into the given text.
bool couldBecome(std::span<const uint8_t> b, const char* text, size_t n)
{
    return b.empty() || std::memcmp(b.data(), text, std::min(b.size(), n)) == 0;
}

} // namespace

void cAnswerFramer::reset()
{
    mGroups = 0;
    mGroupsEnd = 8;
}

TFrame cAnswerFramer::frame(eRequest kind, std::span<const uint8_t> b)
{
    switch (kind) {
    case eRequest::StartStop: {
        if (b.size() < 4)
            return needMore(4);
        const uint64_t n = u32At(b, 0);
        if (n > kMaxStartStopBytes)
            return unframeable("start and stop block over its cap");
        return sized(b, n + 4);
    }
    case eRequest::FileList: {
        if (b.size() < 4)
            return needMore(4);
        const uint64_t count = u32At(b, 0);
        if (count > kMaxFileListItems)
            return unframeable("file list over its cap");
        // The sum is done in 64 bits: the largest allowed list, 2^20 items, comes to 16777220
        // bytes.
        return sized(b, count * 16 + 4);
    }
    case eRequest::IndexState: {
        const size_t within = std::min<size_t>(b.size(), kMaxStateLineBytes);
        const auto* lf = within ? static_cast<const uint8_t*>(std::memchr(b.data(), '\n', within)) : nullptr;
        if (lf)
            return complete(uint64_t(lf - b.data()) + 1);
        if (b.size() >= kMaxStateLineBytes)
            return unframeable("indexing state line over its cap");
        // The line's length is unknown until its line feed comes, so one byte more is asked for
        // each time.
        return needMore(b.size() + 1);
    }
    case eRequest::Activity: {
        // Tag and version are tested as soon as their bytes are in, so a wrong answer fails at
        // once instead of waiting for more.
        if (b.size() >= 4 && u32At(b, 0) != kActivityTag)
            return unframeable("activity block with a wrong tag");
        if (b.size() >= 5 && b[4] != kActivityVersion)
            return unframeable("activity block with a wrong version");
        if (b.size() < 7)
            return needMore(7);
        const uint64_t n = uint64_t(b[5]) | uint64_t(b[6]) << 8;
        return sized(b, n + 8);
    }
    case eRequest::Events:
        return frameEvents(b);
    case eRequest::SafeModeOn:
    case eRequest::SafeModeOff:
        return sized(b, 4);
    case eRequest::ChunkAtTime:
    case eRequest::PreviewAtTime:
    case eRequest::ChunkByIndex:
    case eRequest::GotoIndex:
    case eRequest::ChunkBeforeIndex:
        // No length is worked out for these kinds: whatever has arrived counts as complete, even
        // nothing.
        return complete(b.size());
    }
    return unframeable("unknown request");
}

TFrame cAnswerFramer::frameEvents(std::span<const uint8_t> b)
{
    if (b.size() >= 4 && u32At(b, 0) != kEventsHead)
        return unframeable("event block with a wrong head");
    if (b.size() < 12)
        return needMore(12);
    const uint64_t count = u32At(b, 4);
    if (count > kMaxEventGroups)
        return unframeable("event block over its group cap");
    while (mGroups < count) {
        if (mGroupsEnd + 8 > b.size())
            return needMore(mGroupsEnd + 8);
        // A group is an 8-byte head, with its length in the second word, and a body. A first group
        // of length 20 ends at 8 + 8 + 20 = 36, and if it is the only one the answer takes 40
        // bytes with the tail.
        const uint64_t end = mGroupsEnd + 8 + u32At(b, size_t(mGroupsEnd) + 4);
        if (end + 4 > kMaxEventBytes)
            return unframeable("event block over its size cap");
        // May lie past the received bytes, as bodies are stepped over unseen; the next call
        // resumes from here.
        mGroupsEnd = end;
        ++mGroups;
    }
    return sized(b, mGroupsEnd + 4);
}

eLoginAnswer checkLogin(std::span<const uint8_t> b)
{
    if (startsWith(b, kLoginAccepted, kLoginAcceptedSize))
        return eLoginAnswer::Accepted;
    if (startsWith(b, kLoginRefused, kLoginRefusedSize))
        return eLoginAnswer::Refused;
    if (b.size() > 6 && !startsWith(b, "LENGTH=", 7))
        return eLoginAnswer::Garbage;
    // Up to 6 bytes a mismatch still waits, since the garbage test needs 7. "LENGTH=1" may become
    // either answer, while "LENGTH=2" can become neither.
    if (!couldBecome(b, kLoginAccepted, kLoginAcceptedSize) &&
        !couldBecome(b, kLoginRefused, kLoginRefusedSize))
        return b.size() > 6 ? eLoginAnswer::Unframeable : eLoginAnswer::NeedMore;
    return eLoginAnswer::NeedMore;
}

} // namespace netproto
