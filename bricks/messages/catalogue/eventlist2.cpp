/*
 * Packs per-channel event lists into one byte array and reads them back. The array starts with a
 * table of channel and offset pairs ended by an all-zero entry; then comes each channel's run of
 * times and NUL-ended texts. Offsets count from the start of the array. Lookup by channel goes
 * through the table and keeps whatever a truncated run yields, while the run reader takes a table
 * entry and returns false instead.
 */
#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/catalogue/notifications.h"

namespace {

constexpr size_t kEntrySize = 8;

void putU32At(QByteArray& a, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        a[at + i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

QByteArray packEventList2(const QList<TEvent2Channel>& channels)
{
    QByteArray table;
    QByteArray events;
    cByteWriter tw(table);
    cByteWriter ew(events);
    // The extra entry is the terminator, so with two channels the runs start at 24; if the first
    // holds one event with text "ab", it takes 8 + 3 + 9 bytes and the second starts at 44.
    const size_t tableSize = kEntrySize * (size_t(channels.size()) + 1);
    for (const TEvent2Channel& c : channels) {
        tw.u32(c.channel);
        tw.u32(uint32_t(tableSize + size_t(events.size())));
        for (const TEventItem& e : c.events) {
            ew.u64(e.time);
            ew.text(e.text);
        }
        // Reads back as time 0 with an empty text, which ends the run.
        ew.zeros(9);
    }
    tw.zeros(kEntrySize);
    return table + events;
}

std::vector<TEvent2Entry> eventList2Table(const QByteArray& bytes)
{
    std::vector<TEvent2Entry> table;
    cByteReader r(byteView(bytes));
    while (r.remaining() >= kEntrySize) {
        TEvent2Entry e;
        e.channel = r.u32();
        e.offset = r.u32();
        // Offset 0 would point at the table itself, so it can mark the end.
        if (e.offset == 0)
            break;
        table.push_back(e);
    }
    return table;
}

QList<TEventItem> eventList2Events(const QByteArray& bytes, uint32_t channel)
{
    QList<TEventItem> out;
    for (const TEvent2Entry& e : eventList2Table(bytes)) {
        if (e.channel != channel)
            continue;
        cByteReader r(byteView(bytes));
        if (!r.skip(e.offset))
            return out;
        while (true) {
            TEventItem item;
            item.time = r.u64();
            item.channel = channel;
            item.text = r.text();
            if (!r.ok() || (item.time == 0 && item.text.isEmpty()))
                break;
            out.append(item);
        }
        return out;
    }
    return out;
}

bool eventList2ReadRun(const QByteArray& bytes, const TEvent2Entry& entry, size_t maxEvents,
                       QList<TEventItem>& out)
{
    cByteReader r(byteView(bytes));
    if (!r.skip(entry.offset))
        return false;
    for (size_t taken = 0;; ++taken) {
        TEventItem item;
        item.time = r.u64();
        item.channel = entry.channel;
        item.text = r.text();
        if (!r.ok())
            return false;
        // Tested before the limit, so a run of exactly maxEvents events still succeeds.
        if (item.time == 0 && item.text.isEmpty())
            return true;
        if (taken == maxEvents)
            return false;
        out.append(item);
    }
}

bool eventList2KeepChannel(QByteArray& bytes, uint32_t channel)
{
    const std::vector<TEvent2Entry> table = eventList2Table(bytes);
    for (const TEvent2Entry& e : table) {
        if (e.channel != channel)
            continue;
        // The run bytes stay where they are, so the kept offset remains valid.
        putU32At(bytes, 0, e.channel);
        putU32At(bytes, 4, e.offset);
        // The second entry ends the table; a one-entry table already ends there.
        if (bytes.size() >= qsizetype(2 * kEntrySize)) {
            putU32At(bytes, 8, 0);
            putU32At(bytes, 12, 0);
        }
        return true;
    }
    return false;
}
