/*
 * Turns a byte stream into header, index and data records with a three-state machine. Each append
 * runs it until the buffered bytes no longer hold a complete unit; the incomplete unit stays
 * buffered and is decoded again from its start next time. A header leads to the search for an
 * index block, an index block to data records, and a sync word among the records back to the
 * search. Data records depend on the last header, whose stream table gives the type needed to size
 * them. Split packets are collected by channel and sent on once their last piece arrives.
 */
#include "apps/export/common/vrc3parser.h"

#include "bricks/messages/container/datarecord.h"
#include "bricks/messages/container/format.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/container/syncscan.h"

#include <algorithm>
#include <cstring>

namespace vrcexport {

namespace {

constexpr unsigned kHeaderMask = vrc3::kMaskHeaderVrc3;
constexpr unsigned kUnitMask = vrc3::kMaskHeaderVrc3 | vrc3::kMaskIndexVrc3;
// A header's strings end within its two sized parts or just beyond; a head that still needs more
// once this much is buffered is no header, and waiting on it would hold the rest of the file.
constexpr qsizetype kMaxHeaderSpan = 2 * 0xFFFF + 4096;

// A deep copy, because the span points into the parser's buffer, whose bytes move at the next
// append.
QByteArray copyOf(std::span<const uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

cVrc3Parser::cVrc3Parser(QObject* parent, qsizetype maxJoinedPayload)
    : QObject(parent), mMaxJoined(maxJoinedPayload)
{
}

void cVrc3Parser::append(const QByteArray& bytes)
{
    mBuffer.append(bytes);
    parse();
}

qint64 cVrc3Parser::appendFrom(QIODevice& device, qint64 max)
{
    const qint64 n = mBuffer.appendFrom(device, max);
    if (n > 0)
        parse();
    return n;
}

void cVrc3Parser::parse()
{
    // The loop has no other end than a false from parseData() or a throw. An empty text means wait
    // for more bytes and stops here; a text with content is a receiver's abort and goes on to the
    // caller of append().
    try {
        for (;;) {
            switch (mState) {
            case eState::SeekingHeader:
                parseHdr();
                break;
            case eState::SeekingIndex:
                parseIdx();
                break;
            case eState::ReadingData:
                // The step that runs out of bytes most often says so without throwing.
                if (!parseData())
                    return;
                break;
            }
        }
    } catch (const QString& text) {
        if (!text.isEmpty())
            throw;
    }
}

void cVrc3Parser::skipToSync(unsigned mask)
{
    const auto hit = vrc3::findSync(mBuffer.view(), mask);
    if (!hit) {
        // The last three bytes stay, since they may be the start of a four-byte sync word whose
        // rest comes with the next append.
        mBuffer.remove(std::max<qsizetype>(0, mBuffer.size() - 3));
        throw QString();
    }
    mBuffer.remove(qsizetype(hit->offset));
}

void cVrc3Parser::parseHdr()
{
    skipToSync(kHeaderMask);
    try {
        readHeader();
    } catch (const QString& text) {
        // Below the limit an unfinished header waits for more bytes. Above it, dropping one byte
        // makes the next scan start behind this sync word instead of finding it again.
        if (!text.isEmpty() || mBuffer.size() < kMaxHeaderSpan)
            throw;
        mBuffer.remove(1); // a sync word without a header behind it
    }
}

void cVrc3Parser::readHeader()
{
    // Everything is read into locals, so a throw halfway leaves the buffer, the state and the
    // previous header as they were.
    HDR_T h;
    qsizetype pos = 0;
    h.sync = mBuffer.getUInt32(pos);
    h.headerSize = mBuffer.getUInt16(pos);
    h.textSize = mBuffer.getUInt16(pos);
    mBuffer.getString(h.device, pos);
    const qsizetype afterName = pos;

    while (pos < h.headerSize) {
        HDR_STREAM_T s;
        s.channel = mBuffer.getUInt8(pos);
        s.type = mBuffer.getUInt8(pos);
        mBuffer.getString(s.codec, pos);
        mBuffer.getString(s.name, pos);
        mBuffer.getString(s.options, pos);
        if (pos > h.headerSize)
            break; // runs past the table: dropped, and the table ends
        h.streams.append(s);
    }

    for (int i = 0; i < kHeaderTexts; ++i)
        h.texts.append(QByteArray());
    // The texts start at the header size, but never inside the head and name already read: a
    // header whose sizes are too small still consumes itself.
    pos = std::max<qsizetype>(h.headerSize, afterName);
    // The end is counted from the header size even when the name ran beyond it. A name ending at
    // 60 with sizes 40 and 50 leaves the texts from 60 to 90.
    const qsizetype textEnd = qsizetype(h.headerSize) + h.textSize;
    while (pos < textEnd) {
        const uint8_t item = mBuffer.getUInt8(pos);
        // Other item bytes are stepped over one at a time; a repeated item replaces its earlier
        // text.
        if (item >= 1 && item <= 8)
            mBuffer.getString(h.texts[item], pos);
    }

    // The unit is consumed and the state set before the signals, so a receiver that throws does
    // not get the same header again.
    mBuffer.remove(pos);
    mHeader = h;
    mState = eState::SeekingIndex;
    emit onHDR(mHeader);
    emit signal_Data(mHeader);
}

void cVrc3Parser::parseIdx()
{
    skipToSync(kUnitMask);
    qsizetype pos = 0;
    // The scan accepts both sync words. A header is left unconsumed for parseHdr(), which finds it
    // at the front of the buffer.
    if (mBuffer.getUInt32(pos) == vrc3::kSyncHeaderVrc3) {
        mState = eState::SeekingHeader;
        return;
    }
    const auto parsed = vrc3::parseIndexBlock(mBuffer.view(), vrc3::eGeneration::Vrc3);
    if (!parsed.ok())
        throw QString(); // only NeedMore: the sync word was checked
    IDX_T idx;
    idx.sync = vrc3::kSyncIndexVrc3;
    idx.time = parsed.value.time;
    idx.word = parsed.value.secondWord;
    idx.data = copyOf(parsed.value.items);
    mBuffer.remove(qsizetype(parsed.size));
    mIndex = idx;
    mState = eState::ReadingData;
    // Pieces are not joined across an index block; a packet still unfinished here is dropped.
    mPending.clear();
    emit onIDX(mIndex);
    emit signal_Data(mIndex);
}

bool cVrc3Parser::parseData()
{
    if (mBuffer.size() < qsizetype(vrc3::kRecordHeadSize))
        return false;
    qsizetype pos = 0;
    const uint32_t word = mBuffer.getUInt32(pos);
    // Nothing is consumed: parseIdx() meets the same word and tells header from index.
    if (word == vrc3::kSyncHeaderVrc3 || word == vrc3::kSyncIndexVrc3) {
        mState = eState::SeekingIndex;
        return true;
    }
    const auto head = mBuffer.view();
    const uint8_t channel = head[3];
    const auto entry = std::find_if(mHeader.streams.cbegin(), mHeader.streams.cend(),
                                    [&](const HDR_STREAM_T& s) { return s.channel == channel; });
    const uint8_t type = entry == mHeader.streams.cend() ? 0 : entry->type;
    if (!vrc3::isKnownStreamType(type)) {
        mState = eState::SeekingIndex; // cannot be sized: look for the next block
        return true;
    }
    const auto parsed = vrc3::parseRecord(head, vrc3::eGeneration::Vrc3, type);
    if (!parsed.ok())
        return false;

    // One record reused for every packet: its payload keeps its allocation unless a receiver
    // kept a copy of it.
    DATA_T& d = mPacket;
    const vrc3::TVrc3Record& rec = parsed.value;
    d.size = rec.head.length;
    d.flags = rec.head.flags;
    d.channel = channel;
    d.timeOffset = 0;
    d.frameType = 0;
    d.frameExtra = 0;
    if (rec.hasVideoHead) {
        // For frame types below 4 only the remainder counts: 7250 becomes 1250. From 4 up the
        // value stays as read.
        d.timeOffset = rec.frameType < 4 ? uint16_t(rec.timeOffset % 3000) : rec.timeOffset;
        d.frameType = rec.frameType;
        d.frameExtra = rec.reserved;
    }
    d.streamChannel = entry->channel;
    d.streamType = entry->type;
    d.codec = entry->codec;
    d.name = entry->name;
    d.options = entry->options;
    d.payload.resize(qsizetype(rec.bytes.size()));
    if (!rec.bytes.empty())
        std::memcpy(d.payload.data(), rec.bytes.data(), rec.bytes.size());
    // Consumed before it is handed on, so an abort by a receiver cannot deliver this record twice.
    mBuffer.remove(qsizetype(parsed.size));
    joinAndEmit(d);
    return true;
}

void cVrc3Parser::joinAndEmit(DATA_T& d)
{
    switch (vrc3::pieceClassOf(d.flags)) {
    case vrc3::kPieceWhole:
        emitData(d);
        return;
    case vrc3::kPieceFirst:
        // Replaces an unfinished packet of the same channel. The stored copy shares its payload
        // with mPacket until the next record's resize gives mPacket its own.
        mPending.insert(d.channel, d);
        return;
    case vrc3::kPieceMiddle: {
        const auto it = mPending.find(d.channel);
        if (it == mPending.end())
            return;
        // Giving up the entry also discards the rest of the packet, because its later pieces find
        // no first piece. A sum of exactly mMaxJoined is still accepted.
        if (it->payload.size() + d.payload.size() > mMaxJoined)
            mPending.erase(it);
        else
            it->payload.append(d.payload);
        return;
    }
    case vrc3::kPieceLast: {
        const auto it = mPending.find(d.channel);
        if (it == mPending.end())
            return;
        DATA_T first = *it;
        mPending.erase(it);
        if (first.payload.size() + d.payload.size() > mMaxJoined)
            return;
        // The joined packet is built in the last piece's record: 1500 bytes collected and 200 here
        // give a size of 1700. Both class bits are set and the lower six flag bits remain the last
        // piece's, while time and frame fields come from the first.
        d.payload.prepend(first.payload);
        d.flags |= 0xC0;
        d.size = uint32_t(d.payload.size());
        d.timeOffset = first.timeOffset;
        d.frameType = first.frameType;
        d.frameExtra = first.frameExtra;
        emitData(d);
        return;
    }
    }
}

// Receivers get a reference to the reused record, so one that needs it after returning must take a
// copy.
void cVrc3Parser::emitData(const DATA_T& d)
{
    emit onDATA(d);
    emit signal_Data(d);
}

} // namespace vrcexport
