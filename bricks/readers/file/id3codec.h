#pragma once

#include "bricks/readers/file/indexrecords.h"

#include <QByteArray>
#include <QVector>

#include <span>

class cByteReader;
class cByteWriter;

// Tag records: 24 bytes each, little-endian, the fields of TIndexChunk in order. A tag file (the
// index cache's ".id3", a recorder's "id3" and "30m" files) is a plain run of them without a
// head; trailing bytes short of a whole record are ignored.
namespace id3codec {

inline constexpr size_t kRecordSize = 24;

void writeRecord(cByteWriter& w, const TIndexChunk& chunk);
// False (and the reader failed) when fewer than 24 bytes remain.
bool readRecord(cByteReader& r, TIndexChunk& chunk);

QByteArray encodeFile(const QVector<TIndexChunk>& chunks);
QVector<TIndexChunk> decodeFile(std::span<const uint8_t> bytes);

} // namespace id3codec
