#pragma once

#include <QByteArray>
#include <QVector>

#include <span>

// The ".hdr" file of the index cache: the file offsets of an archive's header blocks as u64
// little-endian values, no head; trailing bytes short of a whole value are ignored.
namespace hdrcodec {

QByteArray encodeFile(const QVector<quint64>& offsets);
QVector<quint64> decodeFile(std::span<const uint8_t> bytes);

} // namespace hdrcodec
