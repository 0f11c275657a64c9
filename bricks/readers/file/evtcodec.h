#pragma once

#include "bricks/readers/file/indexrecords.h"

#include <QByteArray>
#include <QList>

#include <optional>
#include <span>

class cByteReader;

// Event records: u32 time (seconds), u32 offset (the low half of the chunk's index block offset;
// not used in a recorder's own event files), u8 text count n, then n texts, each a channel byte,
// the text's bytes and a NUL. Files hold records back to back without a head.
namespace evtcodec {

inline constexpr size_t kHeadSize = 9;

// Writes count texts of each group (at most the texts it holds); a text is cut at an inner NUL.
QByteArray encodeFile(const QList<TIndexEvent>& events);

// The index cache's reading of an ".evt" file: records are read while more than 11 bytes remain,
// a record with no texts ends the file, and a text without its NUL runs to the end of the data.
// Groups are returned as read, not merged.
QList<TIndexEvent> decodeCacheFile(std::span<const uint8_t> bytes);

// One record read strictly: none (and the reader failed) when a text or the head would run past
// the end of the data. A record with count 0 is 9 bytes long and valid.
std::optional<TIndexEvent> readRecord(cByteReader& r);

} // namespace evtcodec
