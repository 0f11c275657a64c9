#pragma once

#include "bricks/readers/ext2/ext3file.h"

#include <QList>

#include <cstdint>
#include <vector>

struct TEventItem;

// The event file of a recording ("evt"): records back to back, each a time in seconds, four
// unused bytes, a count and that many items {channel byte; NUL-ended text}.
class CEventFile : public CExt3File
{
public:
    // Larger event files are read up to this size.
    static constexpr uint64_t kMaxFileBytes = 16ull << 20;
    // The smallest file that holds an event: one record with one empty text.
    static constexpr uint64_t kMinEventBytes = 11;

    CEventFile(CExt3Volume* volume, uint32_t inode);

    bool HasEvents() const { return Size() >= kMinEventBytes; }
    // Appends the events of the switched-on channels (ascending) in file order. The file is read
    // from its start; parsing stops at a record or item that would run past the end.
    bool ReadEvents(const std::vector<uint32_t>& channels, QList<TEventItem>& events);
};
