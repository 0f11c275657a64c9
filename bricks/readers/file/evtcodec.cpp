/*
 * Translates event groups to and from the byte records of ".evt" files. Writing and the cache
 * reading handle a whole file at once, while the strict reader takes one record from a reader the
 * caller advances. The cache reading keeps whatever it can of damaged data, whereas the strict one
 * gives up at the first missing byte.
 */
#include "bricks/readers/file/evtcodec.h"

#include "bricks/messages/catalogue/bytes.h"

#include <algorithm>
#include <cstring>

namespace evtcodec {

QByteArray encodeFile(const QList<TIndexEvent>& events)
{
    QByteArray out;
    cByteWriter w(out);
    for (const TIndexEvent& ev : events) {
        // The count byte has to match the texts that follow it, so a group that counts 3 but holds
        // 2 is written with 2.
        const int n = std::min<int>(ev.count, int(ev.texts.size()));
        w.u32(ev.time);
        w.u32(ev.offset);
        w.u8(uint8_t(n));
        for (int i = 0; i < n; ++i) {
            w.u8(ev.texts[i].channel);
            w.text(ev.texts[i].text);
        }
    }
    return out;
}

QList<TIndexEvent> decodeCacheFile(std::span<const uint8_t> bytes)
{
    QList<TIndexEvent> events;
    if (bytes.size() < 11)
        return events;
    const size_t size = bytes.size();
    size_t pos = 0;
    // Signed: a last text without its NUL is counted one byte longer than the data it used.
    int64_t remaining = int64_t(size);
    while (remaining > 11) {
        cByteReader head(bytes.subspan(pos));
        TIndexEvent ev;
        ev.time = head.u32();
        ev.offset = head.u32();
        const uint8_t n = head.u8();
        pos += kHeadSize;
        remaining -= int64_t(kHeadSize);
        if (n == 0)
            break;
        for (int i = 0; i < n && remaining > 2 && pos < size; ++i) {
            TIndexText t;
            t.channel = bytes[pos++];
            const void* nul = std::memchr(bytes.data() + pos, 0, size - pos);
            const size_t len =
                nul ? size_t(static_cast<const uint8_t*>(nul) - (bytes.data() + pos)) : size - pos;
            t.text = QByteArray(reinterpret_cast<const char*>(bytes.data() + pos), qsizetype(len));
            pos = std::min(size, pos + len + 1);
            // Channel byte and NUL make up the 2. With 12 bytes in all, the head leaves 3; a
            // channel and two letters without a NUL then give 3 - 4 = -1, which ends both loops.
            remaining -= int64_t(2 + len);
            ev.texts.append(t);
        }
        if (ev.texts.isEmpty())
            break;
        // A record cut short gets the number of texts really read, not the number its head
        // promised.
        ev.count = uint8_t(ev.texts.size());
        events.append(ev);
    }
    return events;
}

std::optional<TIndexEvent> readRecord(cByteReader& r)
{
    TIndexEvent ev;
    ev.time = r.u32();
    ev.offset = r.u32();
    const uint8_t n = r.u8();
    if (!r.ok())
        return std::nullopt;
    for (int i = 0; i < n; ++i) {
        TIndexText t;
        t.channel = r.u8();
        t.text = r.text();
        if (!r.ok())
            return std::nullopt;
        ev.texts.append(t);
    }
    ev.count = n;
    return ev;
}

} // namespace evtcodec
