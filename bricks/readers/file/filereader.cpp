/*
 * Answers a player's and a parser's requests from archive files. A chunk request is looked up in
 * the index and answered with an offer that names a chunk; the parser then asks for that chunk,
 * and its bytes go out behind the header they need, if the parser lacks it, and before an end
 * marker. A play command starts a reset, which holds back parser and preview requests until a
 * request for the chunk containing a time arrives. The same class, in its index role, merely
 * streams one file in order to the parser that builds a missing index; meanwhile the reader that
 * waits for the index takes in records and postpones or drops other work.
 */
#include "bricks/readers/file/filereader.h"

#include "platform/gantry/debuglog.h"
#include "bricks/messages/container/block.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/readers/file/readerblocks.h"

#include <QFileInfo>

#include <cstring>

namespace {

TVRC3ChunkInfo noChunk()
{
    return TVRC3ChunkInfo{};
}

QString afterLastSlash(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A 13-byte index block: sync word, time in seconds, second word 0, no items.
void putIndexBlock(uint8_t* out, uint32_t seconds)
{
    QByteArray block;
    vrc3::TVrc3Index index;
    index.time = seconds;
    vrc3::writeIndexBlock(block, index);
    // The caller must have 13 bytes free at out. With seconds 0 the block is the end marker.
    std::memcpy(out, block.constData(), vrc3::kIndexSizeVrc3);
}

} // namespace

CVrc3FileReader::CVrc3FileReader() = default;

CVrc3FileReader::~CVrc3FileReader()
{
    mFile.Close();
    // The two bricks are held by raw pointers, so a reader destroyed in the middle of an indexing
    // has to release them here.
    StopIndexingBricks();
}

void CVrc3FileReader::onCreate(const TBrickConfig& config)
{
    // Set before OpenPath, which looks for a stored index.
    mIndex.mCacheDir = QString::fromLatin1(TBrickConfig::Text(config.param2).data(),
                                           qsizetype(TBrickConfig::Text(config.param2).size()));
    // An index reader keeps the path it was handed through SetIndexReaderRole, since the text in
    // the configuration may be cut.
    if (!mIndexRole) {
        const auto text = TBrickConfig::Text(config.param);
        mPath = QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
    }
    const uint64_t readsBefore = cArchiveFile::ReadCount();
    const bool ok = OpenPath(mPath);
    if (!mIndexRole)
        LogOpened(mPath, ok, readsBefore);
}

bool CVrc3FileReader::onCtrl(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kVRC3ChunkRequest:
        if (const auto* r = payloadOf<TCmdRequestChunk>(block))
            OnChunkRequest(*r);
        break;
    case mk::kVRC3ParserChunkRequest:
        if (const auto* r = payloadOf<TVRC3ChunkInfo>(block))
            OnParserChunkRequest(*r);
        break;
    case mk::kVRC3Play:
        if (const auto* r = payloadOf<TVRC3Play>(block))
            OnPlayCmd(*r);
        break;
    case mk::kGetPreview:
        // markVisited is reached only when the payload is there, and a false from it drops the
        // command. The activity request below follows the same rule.
        if (const auto* r = payloadOf<TCmdGetPreview>(block); r && markVisited(block, this))
            OnGetPreviewCmd(*r);
        break;
    case mk::kVRC3ActivityRequest:
        if (const auto* r = payloadOf<TVRC3ActivityRequest>(block); r && markVisited(block, this))
            OnGetActivityCmd(*r);
        break;
    case mk::kArchivesRequest:
        OnArchivesEntryRequest();
        break;
    case mk::kDataRequest:
        // While the index is being built, a request for data is answered with the progress instead
        // of an end marker.
        if (mIndexing)
            SendIndexingProgress();
        else
            OnDataRequest();
        break;
    default:
        break;
    }
    return true;
}

bool CVrc3FileReader::onData(const cMemBlock& block)
{
    if (mIndexing)
        OnIndexData(block);
    return true;
}

bool CVrc3FileReader::onNotify(const cMemBlock& block)
{
    if (!mIndexing || notifySubKind(block) != mk::kNotifyMessage)
        return true;
    const auto* msg = payloadOf<TNotifyMessage>(block);
    // The index reader sends this message from OnDataRequest when its file is used up; it is the
    // one signal that ends an indexing.
    if (msg && msg->msgClass == mk::kMsgWarning && msg->code == mk::kMsgEndOfFile)
        OnIndexingFinished();
    return true;
}

QString CVrc3FileReader::OpenFileName() const
{
    // OpenFile fills one of the two paths and clears the other, so this is the file opened last,
    // whichever its format.
    return mVrc3Path.isEmpty() ? mOldFormatPath : mVrc3Path;
}

void CVrc3FileReader::SendChunkOffer(const TVRC3ChunkInfo& info)
{
    TVRC3ChunkRequestNotify offer;
    offer.info = info;
    SendData(cNotifyBlock<TVRC3ChunkRequestNotify>(&offer));
}

// Finds the chunk for a time and offers it, without sending its bytes. When the time falls into a
// file that has no full index yet, the request is saved, that file is indexed first, and
// OnIndexingFinished or IndexingCannotStart calls this method again with the saved request.
void CVrc3FileReader::OnChunkRequest(const TCmdRequestChunk& request)
{
    cDebugLog::Write_to_log(logHead("CVrc3FileReader::OnChunkRequest") +
                            QStringLiteral("; resetting:%1, indexing:%2, time:%3")
                                .arg(int(mResetting))
                                .arg(int(mIndexing))
                                .arg(request.time));
    if (mIndexing) {
        // Only the newest request is kept, and only if one is already waiting for this indexing;
        // otherwise it gets no answer.
        if (mChunkRequestPending)
            mSavedChunkRequest = request;
        return;
    }
    // Ends the reset begun by OnPlayCmd. A request in another mode is still answered but leaves
    // the reset on, so parser requests stay ignored.
    if (mResetting && request.mode == TCmdRequestChunk::kContaining)
        mResetting = false;

    bool found = mIndex.FindChunk(request.time, request.mode, mDirection != 0, &mCurrentChunk);
    if (found && !mIndex.mPendingFile.isEmpty()) {
        const QString file = mIndex.mPendingFile;
        if (!mFailedIndexing.contains(file)) {
            mChunkRequestPending = true;
            mSavedChunkRequest = request;
            mIndex.LoadFromCache(file, 0);
            StartIndexing(file);
            return;
        }
        // Its indexing ran and gave nothing: answered as a time the index does not hold.
        found = false;
        mCurrentChunk = noChunk();
    }
    mCurrentChunk.preview = 0;
    if (!found) {
        // The offer goes out even without a chunk: its time is one step on from the time asked, in
        // the direction of play, and kNoChunk tells that no data belongs to it.
        mCurrentChunk.time = vrc3::chunkStepFrom(request.time, mDirection != 0);
        mCurrentChunk.position = kNoChunk;
    }
    mCurrentChunk.last = 0;
    SendChunkOffer(mCurrentChunk);
}

void CVrc3FileReader::SendRaw(const QByteArray& bytes)
{
    SendData(cRawDataBlock(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size())));
}

void CVrc3FileReader::SendTimeAndEnd(uint64_t timeMs)
{
    // Two index blocks, 26 bytes: for 61,234 ms the first carries 61 seconds, and the second is
    // the end marker.
    uint8_t bytes[2 * vrc3::kIndexSizeVrc3];
    putIndexBlock(bytes, uint32_t(timeMs / 1000));
    putIndexBlock(bytes + vrc3::kIndexSizeVrc3, 0);
    SendData(cRawDataBlock(bytes, int(sizeof bytes)));
}

bool CVrc3FileReader::ValidRange(uint64_t from, uint64_t to) const
{
    // The order matters: from < to rejects empty ranges and keeps the unsigned to - from from
    // wrapping round.
    return from < to && to <= mFile.Size() && to - from <= kMaxChunkBytes;
}

// How much of a chunk's window is the chunk's own whole blocks. It ends at the next index or header
// block: a chunk that the index left out for its damaged time lies inside the window of the chunk
// before it, and is not sent with it. At the end of a truncated file a record cut off is not sent,
// since the parser would wait for its missing bytes.
uint64_t CVrc3FileReader::WholeBlocksLength(const uint8_t* bytes, uint64_t length, uint32_t chunk,
                                            uint32_t entry, bool atFileEnd)
{
    uint64_t headerFrom = mIndex.HeaderOffsetBefore(chunk, entry);
    // Finding block ends needs the channel types of the header in force, so each header is parsed
    // once and kept by file and offset.
    const QString key = OpenFileName() + QLatin1Char(':') + QString::number(headerFrom);
    auto it = mLayouts.find(key);
    if (it == mLayouts.end()) {
        TLayout layout;
        const uint64_t headerTo = mIndex.RecordWindow(entry, headerFrom);
        if (ValidRange(headerFrom, headerTo)) {
            const QByteArray bytes =
                mFile.ReadAt(headerFrom, int64_t(std::min<uint64_t>(headerTo - headerFrom, 2 * kReadBlock)));
            const auto header = vrc3::parseHeaderBlock(byteView(bytes));
            if (header.ok()) {
                layout.ok = true;
                layout.generation = header.value.generation;
                layout.types = vrc3::channelTypes(header.value);
            }
        }
        // A header that could not be read is stored too, with ok false, so it is not read again
        // for each chunk; its chunks are then sent untrimmed.
        it = mLayouts.insert(key, layout);
    }
    if (!it->ok)
        return length;
    uint64_t pos = 0;
    while (pos < length) {
        const auto at = vrc3::blockAt({bytes + pos, size_t(length - pos)}, it->generation, it->types);
        if (at.size.status == vrc3::eStatus::Invalid)
            return length; // not a record boundary the reader can follow; the parser resynchronises
        // The window's own first block is an index or header block, hence pos > 0. With a 13-byte
        // index block, a 100-byte record and then a header, the result is 113.
        if (pos > 0 && (at.kind == vrc3::eBlock::Index || at.kind == vrc3::eBlock::Header))
            return pos;
        // If that header were instead a 100-byte record with 40 bytes present, the result would be
        // 113 at the end of the file and the full 153 elsewhere.
        if (at.size.status == vrc3::eStatus::NeedMore || at.size.size > length - pos)
            return atFileEnd ? pos : length;
        pos += at.size.size;
    }
    return length;
}

bool CVrc3FileReader::GetHeaderWindow(uint32_t chunk, uint32_t entry, uint64_t& from, uint64_t& to)
{
    uint64_t offset = mIndex.HeaderOffsetBefore(chunk, entry);
    // Headers are compared by offset, not by chunk: a later chunk under the same header of the
    // same entry goes out without it.
    if (mLastSentChunk.position != kNoChunk && chunkEntry(mLastSentChunk.position) == entry &&
        mIndex.HeaderOffsetBefore(chunkNumber(mLastSentChunk.position), entry) == offset)
        return false; // the parser holds this header already
    to = mIndex.RecordWindow(entry, offset);
    from = offset;
    return to > from;
}

// Sends the bytes of a chunk offered earlier as one block: the header if the parser lacks it, the
// chunk's whole blocks, and an end marker. Without usable chunk data, an index block with the time
// asked takes the data's place. In the index role the request just fetches the next piece of the
// file.
void CVrc3FileReader::OnParserChunkRequest(const TVRC3ChunkInfo& request)
{
    const char* handler = "CVrc3FileReader::OnParserChunkRequest";
    cDebugLog::Write_to_log(
        logHead(handler) +
        QStringLiteral("; resetting:%1, indexing:%2").arg(int(mResetting)).arg(int(mIndexing)));
    if (mIndexRole) {
        OnDataRequest();
        return;
    }
    if (mResetting || mIndexing)
        return;
    if (!mIndex.FindChunk(request.time, TCmdRequestChunk::kContaining, mDirection != 0, &mCurrentChunk)) {
        SendTimeAndEnd(request.time);
        return;
    }
    cDebugLog::Write_to_log(logHead(handler) +
                            QStringLiteral("; time asked %1, index returned [0x%2:%3], time is %4")
                                .arg(request.time)
                                .arg(chunkEntry(mCurrentChunk.position), 0, 16)
                                .arg(chunkNumber(mCurrentChunk.position), 0, 16)
                                .arg(mCurrentChunk.time));

    // The chunk the parser named is served from its own file, even where entries overlap and the
    // search above found another.
    const uint32_t entry = chunkEntry(request.position);
    const uint32_t chunk = chunkNumber(request.position);
    // The position comes from the request, so entry and chunk are checked, in this order, before
    // either is used to reach into Entries().
    const bool named = request.position != kNoChunk && entry < mIndex.EntryCount() &&
                       chunk < uint32_t(mIndex.Entries()[entry].chunks.size());
    // Without a position the answer is the header of the chunk found, then the time's own index
    // block: no chunk data goes out for a request that named none.
    const uint64_t served = named ? uint64_t(request.position) : uint64_t(mCurrentChunk.position);
    if (named) {
        mCurrentChunk.position = request.position;
        // Index times are seconds and chunk times milliseconds. The value is widened first,
        // because a 32-bit product would wrap above 4,294,967 seconds.
        mCurrentChunk.time = uint64_t(mIndex.Entries()[entry].chunks[chunk].time) * 1000;
    }

    const QString file = mIndex.EntryFileName(chunkEntry(served));
    if (!file.isEmpty() && file != OpenFileName()) {
        const bool role = mIndexRole;
        // The index role is borrowed for this call so that OpenFile only switches the file and
        // neither loads nor builds an index. It must be put back, or later requests would be
        // served as a plain stream. The switch comes before the range checks below, which use the
        // size of the open file.
        mIndexRole = true;
        OpenFile(file, false);
        mIndexRole = role;
    }

    uint64_t headerFrom = 0, headerTo = 0;
    const bool hasHeader = GetHeaderWindow(chunkNumber(served), chunkEntry(served), headerFrom, headerTo) &&
                           ValidRange(headerFrom, headerTo);
    uint64_t dataFrom = 0, dataTo = 0;
    const bool hasData = named &&
                         mIndex.ChunkRange(chunkNumber(served), chunkEntry(served), &dataFrom, &dataTo) &&
                         ValidRange(dataFrom, dataTo);
    const uint64_t headerLength = hasHeader ? headerTo - headerFrom : 0;
    const uint64_t dataLength = hasData ? dataTo - dataFrom : 0;
    // The most that can be needed: 200 header and 5,000 data bytes take 5,213 with the end marker,
    // while a header alone takes 226, for the time's index block and the marker. Trimming and
    // short reads only make the result smaller.
    const uint64_t total = headerLength + dataLength + vrc3::kIndexSizeVrc3 * (hasData ? 1 : 2);

    // The bytes go from the file straight into one of the reader's chunk buffers, sent as a slice.
    uint8_t* p = mChunkBuffers.Take(uint32_t(total));
    if (!p)
        return;
    uint64_t written = 0;
    if (hasHeader) {
        const int64_t n = mFile.ReadAt(headerFrom, p, int64_t(headerLength));
        if (n > 0)
            written += WholeBlocksLength(p, uint64_t(n), chunkNumber(served), chunkEntry(served), false);
    }
    if (hasData) {
        // The data starts where the trimmed header ended, not at headerLength, so no stale bytes
        // of the buffer lie between them.
        int64_t n = mFile.ReadAt(dataFrom, p + written, int64_t(dataLength));
        if (n > 0)
            n = int64_t(WholeBlocksLength(p + written, uint64_t(n), chunkNumber(served), chunkEntry(served),
                                          dataTo == mFile.Size()));
        if (n > 0) {
            written += uint64_t(n);
            // Recorded only when chunk data really goes out, as GetHeaderWindow concludes from it
            // that the parser has the header.
            mLastSentChunk = mCurrentChunk;
        }
    } else {
        // The time asked for goes out in whole seconds, so the parser still gets a time when there
        // is no chunk data.
        putIndexBlock(p + written, uint32_t(request.time / 1000));
        written += vrc3::kIndexSizeVrc3;
    }
    putIndexBlock(p + written, 0);
    written += vrc3::kIndexSizeVrc3;

    cDebugLog::Write_to_log(logHead(handler) +
                            QStringLiteral("; send %1 bytes (idx size is %2) %3")
                                .arg(written)
                                .arg(vrc3::kIndexSizeVrc3)
                                .arg(request.preview ? QStringLiteral("preview") : QStringLiteral(" ")));
    // A short read (the file shrank) sends what was read and the end marker.
    SendData(mChunkBuffers.Block(uint32_t(written)));
}

void CVrc3FileReader::OnPlayCmd(const TVRC3Play& play)
{
    const char* handler = "CVrc3FileReader::OnPlayCmd";
    cDebugLog::Write_to_log(logHead(handler) +
                            QStringLiteral("; speed is '%1'").arg(cDebugLog::Speed_to_str(play.speed)));
    // The first play sends the list of all events; later ones do not repeat it. OnIndexingFinished
    // sends it regardless of this flag.
    if (!mEventsSent) {
        mEventsSent = true;
        Send_all_events_notify();
    }
    mDirection = play.direction;
    // Forgets the chunk sent last, on which GetHeaderWindow bases its choice to leave a header
    // out.
    mLastSentChunk = noChunk();
    cDebugLog::Write_to_log(logHead(handler) + QStringLiteral("; send reset notification"));
    TVRC3ResetNotify reset;
    reset.play = play;
    SendData(cNotifyBlock<TVRC3ResetNotify>(&reset));
    mResetting = true;
}

// Offers the first chunk that starts at or after the time asked, working on a local info so that
// the playing position in mCurrentChunk is left alone.
void CVrc3FileReader::OnGetPreviewCmd(const TCmdGetPreview& request)
{
    if (mResetting || mIndexing)
        return;
    TVRC3ChunkInfo info = noChunk();
    bool found = mIndex.FindChunk(request.from, TCmdRequestChunk::kContaining, true, &info);
    if (!found)
        found = mIndex.FindChunk(request.from, TCmdRequestChunk::kNext, true, &info);
    else if (info.time < request.from)
        found = mIndex.FindChunk(info.time, TCmdRequestChunk::kNext, true, &info);
    // A preview never starts an indexing: if the chunk lies in a file without a full index, there
    // is no answer.
    if (!found || !mIndex.mPendingFile.isEmpty())
        return;
    info.preview = 1;
    info.last = info.time >= request.to ? 1 : 0;
    SendChunkOffer(info);
}

void CVrc3FileReader::OnGetActivityCmd(const TVRC3ActivityRequest& request)
{
    // Clamped before it sizes the block, so a negative count yields the head alone and a huge one
    // cannot ask for a huge block.
    const int cells = std::clamp(int(request.cells), 0, cVrc3Indexer::kMaxActivityCells);
    cNotifyBlock<TActivityGist> gist(nullptr, uint32_t(sizeof(TActivityGist) + cells));
    auto* payload = static_cast<uint8_t*>(gist.GetData());
    TActivityGist head;
    // The cells are written straight into the block behind the place for the head, which is filled
    // as a local and copied in afterwards.
    mIndex.FillActivity(request, &head, payload + sizeof(TActivityGist));
    std::memcpy(payload, &head, sizeof head);
    SendData(gist);
}

void CVrc3FileReader::Send_all_events_notify()
{
    TEventList list;
    // When the index gives no events, nothing is sent rather than an empty list.
    if (!mIndex.CollectEvents(&list.items))
        return;
    cDebugLog::Write_to_log(logHead("CVrc3FileReader::Send_all_events_notify") +
                            QStringLiteral("; count is %1").arg(list.items.size()));
    SendData(cNotifyBlock<TEventList>(&list));
}

void CVrc3FileReader::OnArchivesEntryRequest()
{
    cDebugLog::Write_to_log(logHead("CVrc3FileReader::OnArchivesEntryRequest"));
    if (mNoArchive) {
        SendNoArchive();
        return;
    }
    if (!mIndex.IndexReady()) {
        // The answer is postponed: opening a path or finishing an indexing calls this method again
        // once the index is ready.
        mArchiveListRequested = true;
        return;
    }
    const uint32_t n = mIndex.EntryCount();
    // One block holds the head and then n rows, row i at kSize * i behind the head, so a row must
    // not be larger than kSize or it would run into the next.
    cArchivesInfoCmd answer(nullptr, uint32_t(sizeof(TArchivesInfo) + TArchiveEntry::kSize * n));
    auto* payload = static_cast<uint8_t*>(answer.GetData());
    auto* info = reinterpret_cast<TArchivesInfo*>(payload);
    info->count = n;
    info->label = (mFolder ? mFolderDir.canonicalPath() : OpenFileName()).toLocal8Bit();
    for (uint32_t i = 0; i < n; ++i) {
        TArchiveEntry row;
        row.start = mIndex.EntryStartMs(i);
        row.end = mIndex.EntryEndMs(i);
        row.number = i;
        mIndex.EntryChannels(i, row.channels.data());
        std::memcpy(payload + sizeof(TArchivesInfo) + TArchiveEntry::kSize * i, &row, sizeof row);
    }
    SendCmd(answer);
    // The postponed request now counts as answered, so the next opening does not send the list
    // unasked.
    mArchiveListRequested = false;
}

void CVrc3FileReader::SendMessage(uint32_t msgClass, uint32_t code, const QString& title, const QString& text)
{
    SendData(messageNotify(GetSignature(), kReaderLevel, msgClass, code, title, text));
}

void CVrc3FileReader::SendNoArchive()
{
    QString text;
    if (mFolder)
        text = mFolderDir.canonicalPath();
    else if (!OpenFileName().isEmpty())
        text = afterLastSlash(OpenFileName());
    SendMessage(mk::kMsgError, mk::kMsgNoArchive, QStringLiteral("No archive in"), text);
}

void CVrc3FileReader::OnDataRequest()
{
    if (!mIndexRole) {
        // Outside the index role data goes out only for chunk requests, so a plain data request
        // gets just an end marker.
        SendRaw(vrc3::endMarker());
        return;
    }
    const cRawDataBlock block = mArena.Next(mFile, mReadPosition);
    // An empty block means the end of the file; the message makes the waiting reader finish its
    // index.
    if (block.GetSize() == 0) {
        SendMessage(mk::kMsgWarning, mk::kMsgEndOfFile, QStringLiteral("EOF"),
                    QStringLiteral("End of file reached"));
        return;
    }
    // Advanced by what was really read, so a short piece leaves no gap before the next.
    mReadPosition += block.GetSize();
    SendData(block);
}
