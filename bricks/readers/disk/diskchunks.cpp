#include "bricks/readers/disk/diskreader.h"

#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/catalogue/blocks.h"

#include <algorithm>
#include <cstring>

namespace {

// A chunk without records: an index block of its time (never 0 s, which would read as the end
// marker), then the end marker. The parser opens and closes a chunk on it.
void appendEmptyChunk(QByteArray& out, uint64_t timeMs)
{
    vrc3::TVrc3Index index;
    index.time = uint32_t(std::max<uint64_t>(timeMs / 1000, 1));
    vrc3::writeIndexBlock(out, index);
    vrc3::writeEndMarker(out);
}

// The tag whose chunk holds t: FindTag, and the last tag from its time to the recording's end
// (FindTag gives no tag past the last tag's time).
int32_t HoldingTag(const CTagFile& tags, uint64_t t)
{
    const int32_t k = tags.FindTag(t);
    const int32_t count = int32_t(tags.Count());
    if (k == -1 && count > 0 && t >= tags.ChunkTime(count - 1) && t < tags.End())
        return count - 1;
    return k;
}

} // namespace

bool CVRC3DiskReader::PrepareEntry(int32_t e)
{
    return e >= 0 && e < EntryCount() && Entry(e).Prepare();
}

void CVRC3DiskReader::SetCurrentEntry(int32_t e)
{
    if (e == mCurrentEntry)
        return;
    PrepareEntry(e);
    mCurrentEntry = e;
    mEntryChanged = true;
}

bool CVRC3DiskReader::SetCurrentEntryAt(uint64_t time)
{
    int32_t e = FindEntry(time);
    if (e == -1)
        e = mDirection == kPlayForward ? FindEntryAfter(time) : FindEntryBefore(time);
    if (e == -1) {
        SendWarning(mk::kMsgNoArchive, QStringLiteral("No file"),
                    QStringLiteral("No file for requested time"));
        return false;
    }
    SetCurrentEntry(e);
    return true;
}

// The first tag of the first recording from e on that has tags.
bool CVRC3DiskReader::FirstTagFrom(int32_t e, int32_t& entry, int32_t& tag)
{
    if (e < 0)
        return false;
    for (int32_t i = e; i < EntryCount(); ++i) {
        PrepareEntry(i);
        if (Entry(i).tag->Count() > 0) {
            entry = i;
            tag = 0;
            return true;
        }
    }
    return false;
}

// The last tag of the latest recording from e back that has tags.
bool CVRC3DiskReader::LastTagFrom(int32_t e, int32_t& entry, int32_t& tag)
{
    for (int32_t i = std::min(e, EntryCount() - 1); i >= 0; --i) {
        PrepareEntry(i);
        if (Entry(i).tag->Count() > 0) {
            entry = i;
            tag = int32_t(Entry(i).tag->Count()) - 1;
            return true;
        }
    }
    return false;
}

// The chunk a request names, from the current recording: the one holding the time (mode 1), or
// the one after (before, backward) it (mode 2), crossing into the neighbouring recordings. False
// when there is none in that direction.
bool CVRC3DiskReader::ResolveChunk(const TCmdRequestChunk& request, int32_t& e, int32_t& k)
{
    const bool forward = mDirection == kPlayForward;
    const uint64_t t = request.time;
    e = mCurrentEntry;
    PrepareEntry(e);
    const CTagFile& tags = *Entry(e).tag;
    const int32_t count = int32_t(tags.Count());
    k = HoldingTag(tags, t);
    if (request.mode == TCmdRequestChunk::kNext) {
        // A time past the recording's end: its last chunk is the one "holding" it going forward,
        // and the one before it going backward.
        if (k == -1 && t >= tags.End())
            k = forward ? count - 1 : count;
        if (forward) {
            if (k + 1 < count) {
                k += 1;
                return true;
            }
            return FirstTagFrom(e + 1, e, k);
        }
        if (k - 1 >= 0) {
            k -= 1;
            return true;
        }
        return LastTagFrom(e - 1, e, k);
    }
    if (k != -1)
        return true;
    const int32_t holder = FindEntry(t);
    if (holder != -1) {
        PrepareEntry(holder);
        k = HoldingTag(*Entry(holder).tag, t);
        if (k != -1) {
            e = holder;
            return true;
        }
        return FirstTagFrom(holder, e, k);
    }
    if (forward)
        return FirstTagFrom(FindEntryAfter(t), e, k);
    const int32_t before = FindEntryBefore(t);
    return before != -1 && LastTagFrom(before, e, k);
}

void CVRC3DiskReader::OnChunkRequest(const TCmdRequestChunk& request)
{
    if (mCurrentEntry == -1)
        SetCurrentEntryAt(request.time);
    int32_t e = -1, k = -1;
    if (mCurrentEntry != -1 && ResolveChunk(request, e, k)) {
        SendChunkNotification(e, k, false, Entry(e).tag->ChunkTime(k));
        return;
    }
    // Nothing to play there: the request is still answered, with a chunk without records, so that
    // the streams waiting for it are released.
    SendChunkNotification(-1, -1, false, vrc3::chunkStepFrom(request.time, mDirection == kPlayForward));
}

void CVRC3DiskReader::SendChunkNotification(int32_t e, int32_t k, bool preview, uint64_t time)
{
    cNotifyBlock<TVRC3ChunkRequestNotify> block;
    TVRC3ChunkInfo& info = block.GetWritableRecord()->info;
    info.position = e < 0 || k < 0 ? kNoChunk : chunkPosition(uint32_t(e), uint32_t(k));
    info.time = time;
    info.preview = preview ? 1 : 0;
    info.last = 0;
    SendData(block);
}

void CVRC3DiskReader::OnParserChunkRequest(const TVRC3ChunkInfo& info)
{
    const int32_t e = int32_t(chunkEntry(info.position));
    if (info.position == kNoChunk || e < 0 || e >= EntryCount()) {
        SendEmptyChunk(info.time);
        return;
    }
    SetCurrentEntry(e);
    SendChunk(e, int32_t(chunkNumber(info.position)), info.time);
}

void CVRC3DiskReader::OnParserPreviewRequest(const TVRC3ChunkInfo& info)
{
    const int32_t e = int32_t(chunkEntry(info.position));
    if (info.position == kNoChunk || e < 0 || e >= EntryCount()) {
        // A preview of nothing: a chunk without records, and the header the next ordinary chunk is
        // due to carry stays due.
        QByteArray bytes;
        appendEmptyChunk(bytes, info.time);
        SendRawBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                              size_t(bytes.size())));
        return;
    }
    PrepareEntry(e);
    // With no current recording there is no header to compare with: the preview carries its own.
    const bool differ = mCurrentEntry < 0 || mCurrentEntry >= EntryCount() ||
                        !Entry(mCurrentEntry).data->SameHeader(*Entry(e).data);
    // A preview never takes the header the next ordinary chunk is due to carry.
    const bool playStarted = mPlayStarted;
    const bool entryChanged = mEntryChanged;
    mEntryChanged = entryChanged || differ;
    SendChunk(e, int32_t(chunkNumber(info.position)), info.time);
    mPlayStarted = playStarted;
    mEntryChanged = entryChanged || differ;
}

QByteArray CVRC3DiskReader::TakeDueHeader(int32_t e)
{
    if (!(mPlayStarted || mEntryChanged) || e < 0 || e >= EntryCount())
        return {};
    PrepareEntry(e);
    QByteArray header = Entry(e).data->Header();
    if (!header.isEmpty())
        mPlayStarted = mEntryChanged = false;
    return header;
}

void CVRC3DiskReader::SendChunk(int32_t e, int32_t k, uint64_t time)
{
    const QByteArray header = TakeDueHeader(e);
    TDiskEntry& entry = Entry(e);
    const CTagFile& tags = *entry.tag;
    const uint64_t length = tags.ChunkLength(k);
    if (length > 0 && length <= kMaxChunkBytes) {
        // Into one of the kept chunk buffers: a play reads into memory it has touched before.
        const QByteArray end = vrc3::endMarker();
        const auto total = uint32_t(header.size() + qsizetype(length) + end.size());
        uint8_t* out = mChunkBuffers.Take(total);
        if (out && entry.data->ReadAt(tags.ChunkOffset(k),
                                      std::span<uint8_t>(out + header.size(), size_t(length)))) {
            std::memcpy(out, header.constData(), size_t(header.size()));
            std::memcpy(out + header.size() + qsizetype(length), end.constData(), size_t(end.size()));
            SendData(mChunkBuffers.Block(total));
            return;
        }
    }
    // A tag outside the index, a chunk no recorder writes, or bytes that could not be read: the
    // chunk goes without records.
    if (k >= 0 && uint32_t(k) < tags.Count() && tags.ChunkTime(k) > 0)
        time = tags.ChunkTime(k);
    else if (time == 0)
        time = k < 0 ? tags.Start() : tags.End();
    QByteArray bytes = header;
    appendEmptyChunk(bytes, time);
    SendRawBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
}

void CVRC3DiskReader::SendEmptyChunk(uint64_t time)
{
    // A parser just reset needs a header before it opens any chunk; take the nearest recording's.
    int32_t reference = mCurrentEntry;
    if (reference < 0 || reference >= EntryCount())
        reference = FindEntryBefore(time);
    if (reference == -1)
        reference = FindEntryAfter(time);
    QByteArray bytes = TakeDueHeader(reference);
    appendEmptyChunk(bytes, time);
    SendRawBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
}

void CVRC3DiskReader::SendRawBytes(std::span<const uint8_t> bytes)
{
    cRawDataBlock block(nullptr, int(bytes.size()));
    if (!bytes.empty())
        std::memcpy(block.GetWritableBytes(), bytes.data(), bytes.size());
    SendData(block);
}

// The first recording that has not ended by from (the list is in time order).
int32_t CVRC3DiskReader::FindIntersection(uint64_t from, uint64_t) const
{
    if (EntryCount() == 0)
        return -1;
    int32_t lo = 0, hi = EntryCount();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (EntryEnd(mid) <= from)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void CVRC3DiskReader::OnGetPreviewCmd(const TCmdGetPreview& request)
{
    // Every preview request is answered; one that finds no recording offers no chunk.
    const int32_t e = FindIntersection(request.from, request.to);
    if (e < 0 || e >= EntryCount()) {
        SendChunkNotification(-1, -1, true, request.from);
        return;
    }
    PrepareEntry(e);
    const CTagFile& tags = *Entry(e).tag;
    const int32_t k = tags.FindPreviewTag(request.from, request.to);
    if (k == -1) {
        SendChunkNotification(-1, -1, true, request.from);
        return;
    }
    if (uint32_t(k) >= tags.Count()) {
        // Past the recording's last tag: the next recording's first, when it starts in the range.
        int32_t next = -1, tag = -1;
        if (FirstTagFrom(e + 1, next, tag) && EntryStart(next) < request.to)
            SendChunkNotification(next, tag, true, Entry(next).tag->ChunkTime(tag));
        else
            SendChunkNotification(-1, -1, true, request.from);
        return;
    }
    SendChunkNotification(e, k, true, tags.ChunkTime(k));
}
