/*
 * Turns complete answers from the recorder into the structures used by the rest of the program.
 * The functions keep no state between calls, and each reads through a bounded byte reader, so a
 * count or length claimed by an answer is weighed against the bytes that are there. File list
 * items go from decodeFileList to archiveList, which builds the packed rows and the time span.
 * Event groups are sorted into one list per channel and packed again.
 */
#include "bricks/readers/net/answerdecode.h"

#include "bricks/readers/net/answerframing.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/messages/catalogue/notifications.h"

#include <QList>

#include <algorithm>
#include <climits>
#include <map>

namespace netproto {

std::vector<TFileItem> decodeFileList(std::span<const uint8_t> answer)
{
    std::vector<TFileItem> items;
    cByteReader r(answer);
    const uint64_t count = r.u32();
    if (!r.ok())
        return items;
    // The count is only a claim, so the reservation is held to what the bytes can carry: 36 bytes
    // claiming a million items reserve (36 - 4) / 16 = 2.
    items.reserve(size_t(std::min<uint64_t>(count, r.remaining() / 16)));
    for (uint64_t i = 0; i < count && r.remaining() >= 16; ++i) {
        TFileItem item;
        item.number = r.u32();
        item.start = r.u32();
        item.end = r.u32();
        item.cameras = r.u32();
        items.push_back(item);
    }
    return items;
}

TArchiveList archiveList(const std::vector<TFileItem>& items)
{
    TArchiveList out;
    out.count = uint32_t(items.size());
    out.entries.reserve(qsizetype(items.size() * TArchiveEntry::kSize));
    cByteWriter w(out.entries);
    uint64_t smallest = UINT64_MAX, largest = 0;
    bool haveStart = false, haveEnd = false;
    for (const TFileItem& item : items) {
        TArchiveEntry e;
        // Widened to 64 bits before the sum, so a start near the top of the 32-bit range does not
        // wrap.
        e.start = (uint64_t(item.start) + 3) * 1000; // the recorder's start lies three seconds early
        e.end = uint64_t(item.end) * 1000;
        e.number = item.number;
        for (int k = 248; k <= 251; ++k)
            e.setChannel(k);
        // One camera bit marks two channels: cameras = 0x21 sets 0 and 5, and with them 128 and
        // 133.
        for (int c = 0; c < 32; ++c)
            if (item.cameras >> c & 1u) {
                e.setChannel(c);
                e.setChannel(c + 128);
            }
        w.u64(e.start);
        w.u64(e.end);
        w.u64(e.number);
        w.bytes(std::span<const uint8_t>(e.channels));
        // The row is already written, so a time from 2^31 up is kept out of the span only. Start
        // and end are judged apart: a file with an end of all ones still counts for the smallest
        // start.
        if (item.start < 0x80000000u) {
            smallest = std::min<uint64_t>(smallest, item.start);
            haveStart = true;
        }
        if (item.end < 0x80000000u) {
            largest = std::max<uint64_t>(largest, item.end);
            haveEnd = true;
        }
    }
    out.haveRange = haveStart && haveEnd;
    out.smallestStart = haveStart ? smallest : 0;
    out.largestEnd = largest;
    return out;
}

int indexingPercent(std::span<const uint8_t> answer)
{
    int64_t value = 0;
    for (uint8_t c : answer) {
        if (c < '0' || c > '9')
            break;
        // Capped at each digit, so a long run of digits can overflow neither the 64-bit value nor
        // the returned int.
        value = std::min<int64_t>(value * 10 + (c - '0'), INT_MAX);
    }
    return int(value);
}

TActivityCells decodeActivity(std::span<const uint8_t> answer)
{
    cByteReader r(answer);
    const uint32_t tag = r.u32();
    const uint8_t version = r.u8();
    const uint16_t n = r.u16();
    r.u8();
    if (!r.ok() || tag != kActivityTag || version != kActivityVersion || r.remaining() < n)
        return {};
    // The cells are a view, not a copy: the answer's bytes must outlive the result.
    return {true, r.bytes(n)};
}

QByteArray eventsToEventList2(std::span<const uint8_t> answer, const std::bitset<256>& enabled)
{
    // Head, group count and tail take 12 bytes, so the two readers below never overlap.
    if (answer.size() < 12)
        return {};
    cByteReader tail(answer.subspan(answer.size() - 4));
    cByteReader r(answer.first(answer.size() - 4));
    if (r.u32() != kEventsHead || tail.u32() != kEventsTail)
        return {};
    const uint64_t groups = r.u32();
    std::map<uint32_t, QList<TEventItem>> byChannel;
    for (uint64_t g = 0; g < groups && r.ok(); ++g) {
        r.u32();
        const uint32_t length = r.u32();
        // Each group gets a reader of its own length, so a damaged group cannot run into the next
        // one.
        cByteReader group(r.bytes(length));
        if (!r.ok())
            break;
        while (group.remaining() > 0) {
            const uint64_t seconds = group.u32();
            group.u32();
            const uint8_t entries = group.u8();
            for (int i = 0; i < entries && group.ok(); ++i) {
                const uint8_t channel = group.u8();
                const QByteArray text = group.text();
                if (group.ok() && !text.isEmpty() && enabled[channel])
                    byChannel[channel].append({seconds * 1000, channel, text});
            }
            // Gives up the rest of this group only; its events read so far stay, and the outer
            // reader already stands at the next group.
            if (!group.ok())
                break;
        }
    }
    if (byChannel.empty())
        return {};
    QList<TEvent2Channel> channels;
    for (const auto& [channel, events] : byChannel)
        channels.append({channel, events});
    return packEventList2(channels);
}

} // namespace netproto
