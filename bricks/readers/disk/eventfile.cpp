/*
 * Reads a recording's event file into memory, decodes its records one after another and keeps the
 * texts of the channels asked for, turning their times from seconds into milliseconds.
 */
#include "bricks/readers/disk/eventfile.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/catalogue/notifications.h"
#include "bricks/readers/file/evtcodec.h"

#include <algorithm>

CEventFile::CEventFile(CExt3Volume* volume, uint32_t inode) : CExt3File(volume, inode) {}

bool CEventFile::ReadEvents(const std::vector<uint32_t>& channels, QList<TEventItem>& events)
{
    const size_t size = size_t(std::min(Size(), kMaxFileBytes));
    if (size == 0)
        return true;
    // One NUL past the data, so that a last text which ends with the file still ends.
    std::vector<uint8_t> bytes(size + 1, 0);
    if (!Rewind() || !Read(std::span<uint8_t>(bytes.data(), size)))
        return false;
    cByteReader r(bytes);
    // Bounded by the data size and not the buffer's, so the added NUL is never taken for a record.
    while (r.pos() < size) {
        const std::optional<TIndexEvent> record = evtcodec::readRecord(r);
        if (!record)
            break;
        for (const TIndexText& item : record->texts) {
            // The time is widened before multiplying, as milliseconds since an early epoch would
            // not fit 32 bits.
            if (std::binary_search(channels.begin(), channels.end(), uint32_t(item.channel)))
                events.append({uint64_t(record->time) * 1000, item.channel, item.text});
        }
    }
    return true;
}
