#pragma once

#include <QByteArray>

#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

// What the framed answers of the archive services say. Every reader is bounded by the answer's
// bytes; nothing is read past them.
namespace netproto {

// One item of the file list.
struct TFileItem
{
    uint32_t number = 0;
    uint32_t start = 0;   // seconds
    uint32_t end = 0;     // seconds
    uint32_t cameras = 0; // bit i: camera i recorded in this file
};

// The count items of a framed file list answer (as many as its bytes hold).
std::vector<TFileItem> decodeFileList(std::span<const uint8_t> answer);

// The "ArcA" rows of a file list, and the time span the event request covers.
struct TArchiveList
{
    uint32_t count = 0;
    QByteArray entries; // count rows of 56 bytes (TArchiveEntry)
    bool haveRange = false;
    uint64_t smallestStart = 0; // seconds, only from values below 2^31
    uint64_t largestEnd = 0;    // seconds, likewise
};
TArchiveList archiveList(const std::vector<TFileItem>& items);

// The decimal number at the start of an indexing-state answer (digits only; none reads as 0).
int indexingPercent(std::span<const uint8_t> answer);

// The cells of an activity block; ok is false when its tag or version is wrong or it is cut short.
struct TActivityCells
{
    bool ok = false;
    std::span<const uint8_t> cells;
};
TActivityCells decodeActivity(std::span<const uint8_t> answer);

// The "Evt2" byte array of an event block: every event entry with a text, of an enabled channel,
// grouped by channel in ascending order. Empty when no event is taken or the block's head or tail
// tag is wrong.
QByteArray eventsToEventList2(std::span<const uint8_t> answer, const std::bitset<256>& enabled);

} // namespace netproto
