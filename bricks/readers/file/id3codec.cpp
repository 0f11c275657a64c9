/*
 * Converts index chunks to fixed-size records and back; the file functions loop over the record
 * functions, whose field orders must stay identical.
 */
#include "bricks/readers/file/id3codec.h"

#include "bricks/messages/catalogue/bytes.h"

namespace id3codec {

void writeRecord(cByteWriter& w, const TIndexChunk& chunk)
{
    w.u8(chunk.flags);
    w.u8(chunk.pairCount);
    w.u16(chunk.offsetHigh);
    w.u32(chunk.time);
    w.u32(chunk.offsetLow);
    // Every pair is written whatever pairCount says, keeping the size fixed: 12 bytes of fields,
    // then 12 of pairs.
    for (const TActivityPair& p : chunk.pairs) {
        w.u8(p.channel);
        w.u8(p.level);
    }
}

bool readRecord(cByteReader& r, TIndexChunk& chunk)
{
    // Tested before the first read, so a short input leaves the chunk untouched.
    if (!r.ok() || r.remaining() < kRecordSize) {
        r.fail();
        return false;
    }
    chunk.flags = r.u8();
    chunk.pairCount = r.u8();
    chunk.offsetHigh = r.u16();
    chunk.time = r.u32();
    chunk.offsetLow = r.u32();
    for (TActivityPair& p : chunk.pairs) {
        p.channel = r.u8();
        p.level = r.u8();
    }
    return true;
}

QByteArray encodeFile(const QVector<TIndexChunk>& chunks)
{
    QByteArray out;
    out.reserve(qsizetype(chunks.size() * kRecordSize));
    cByteWriter w(out);
    for (const TIndexChunk& c : chunks)
        writeRecord(w, c);
    return out;
}

QVector<TIndexChunk> decodeFile(std::span<const uint8_t> bytes)
{
    QVector<TIndexChunk> chunks;
    chunks.reserve(qsizetype(bytes.size() / kRecordSize));
    cByteReader r(bytes);
    TIndexChunk c;
    // With 60 bytes, two records are read and the size test stops before readRecord would fail the
    // reader.
    while (r.remaining() >= kRecordSize && readRecord(r, c))
        chunks.append(c);
    return chunks;
}

} // namespace id3codec
