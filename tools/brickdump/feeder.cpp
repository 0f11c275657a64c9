/*
 * Answers a parser's requests from an archive index and the files behind it, in one of two roles.
 * In the indexed role a chunk request gets an offer of position and time, and a parser chunk
 * request gets header, data and a closing index block. In the streaming role, data and parser
 * chunk requests both take the next piece of the first file. A play sets the direction, forgets
 * the chunk sent last and starts a reset, which holds back parser chunk answers until a chunk
 * request of the containing mode arrives.
 */
#include "feeder.h"

#include "parser/parserblocks.h"

#include "messages/catalogue/wire.h"
#include "messages/container/indexblock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Three 32-bit words and one byte: 3 * 4 + 1.
constexpr size_t kIndexSize = 13;

// An index block of the given time with no items, as readers build it.
void writeIndex(unsigned char* out, uint32_t seconds)
{
    const uint32_t words[3] = {0xB5B5B505u, seconds, 0};
    // Written low byte first whatever the machine's own order: 258 seconds become 02 01 00 00.
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b)
            out[4 * w + b] = uint8_t(words[w] >> (8 * b));
    out[12] = 0;
}

} // namespace

void cDumpFeeder::onCreate(const TBrickConfig& config)
{
    const QString path = QString::fromLocal8Bit(TBrickConfig::Text(config.param).data(),
                                                qsizetype(TBrickConfig::Text(config.param).size()));
    mPath = path;
    // A failed open does not stop the creation; the owner has to ask IsOpen.
    mOpen = mIndex.Open(path, mError);
}

bool cDumpFeeder::onCtrl(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kVRC3ChunkRequest:
        OnChunkRequest(block);
        break;
    case mk::kVRC3ParserChunkRequest:
        OnParserChunkRequest(block);
        break;
    case mk::kDataRequest:
        OnDataRequest();
        break;
    case mk::kVRC3Play:
        OnPlay(block);
        break;
    case mk::kArchivesRequest:
        OnArchivesRequest();
        break;
    default:
        break;
    }
    return true;
}

bool cDumpFeeder::onNotify(const cMemBlock&)
{
    return true;
}

void cDumpFeeder::OnChunkRequest(const cMemBlock& block)
{
    const auto* request = payloadOf<TCmdRequestChunk>(block);
    if (!request)
        return;
    // Requests of other modes are still answered with an offer but leave the reset in force.
    if (mResetting && request->mode == TCmdRequestChunk::kContaining)
        mResetting = false;
    TVRC3ChunkRequestNotify offer;
    uint64_t position, time;
    if (mIndex.FindChunk(request->time, request->mode, mForward, position, time)) {
        offer.info.position = position;
        offer.info.time = time;
    } else {
        // Nothing there: an offer without a position, one chunk further in the play direction.
        offer.info.position = kNoChunk;
        // A request for 10,000 ms offers 13,000 when playing forward and 7,000 when playing
        // backward.
        offer.info.time = mForward ? request->time + 3000 : request->time - 3000;
    }
    SendData(cNotifyBlock<TVRC3ChunkRequestNotify>(&offer));
}

void cDumpFeeder::OnParserChunkRequest(const cMemBlock& block)
{
    // When streaming, the position and time in the request do not matter; it only asks for more
    // bytes.
    if (mStreaming) {
        OnDataRequest();
        return;
    }
    const auto* request = payloadOf<TVRC3ChunkInfo>(block);
    // During a reset the request is dropped without an answer.
    if (!request || mResetting)
        return;
    // Index blocks hold whole seconds: 12,345 ms becomes 12.
    const uint32_t seconds = uint32_t(request->time / 1000);
    uint64_t position, time;
    // No chunk at this time: the answer is 26 bytes, an empty index block with the time asked for
    // and one with time 0 as the end marker.
    if (!mIndex.FindChunk(request->time, TCmdRequestChunk::kContaining, mForward, position, time)) {
        cRawDataBlock answer(nullptr, int(2 * kIndexSize));
        writeIndex(answer.GetWritableBytes(), seconds);
        writeIndex(answer.GetWritableBytes() + kIndexSize, 0);
        SendData(answer);
        return;
    }

    // The header block that governs the chunk, unless it went out with the chunk sent last.
    const cDumpArchiveIndex::TEntry* entry = mIndex.EntryOf(position);
    const cDumpArchiveIndex::TChunk* current = mIndex.Chunk(position);
    const cDumpArchiveIndex::THeader* header = nullptr;
    if (current->header >= 0) {
        header = &entry->headers[size_t(current->header)];
        const cDumpArchiveIndex::TChunk* last = mIndex.Chunk(mLastSent.position);
        // Header numbers count within one entry, so equal numbers mean the same header only if the
        // upper 32 bits of both positions agree too.
        if (last && (mLastSent.position >> 32) == (position >> 32) && last->header == current->header)
            header = nullptr;
    }
    // The bytes of the chunk the request names.
    const cDumpArchiveIndex::TChunk* named = mIndex.Chunk(request->position);
    // The time chose the header above, but the request's own position chooses the data. If the
    // index has no chunk there, an empty index block takes the place of the data.
    const cDumpArchiveIndex::TEntry* namedEntry = mIndex.EntryOf(request->position);

    const uint64_t headerBytes = header ? header->end - header->offset : 0;
    const uint64_t dataBytes = named ? named->end - named->offset : 0;
    // A header of 100 bytes and data of 5,000 make 100 + 5,000 + 13 = 5,113; without a named chunk
    // it is 100 + 13 + 13 = 126.
    const uint64_t total = headerBytes + (named ? dataBytes : kIndexSize) + kIndexSize;
    if (total > uint64_t(INT32_MAX))
        return; // archive files of 2 GiB or more are not supported
    cRawDataBlock answer(nullptr, int(total));
    unsigned char* out = answer.GetWritableBytes();
    size_t at = 0;
    // `at` moves only after a full read, so a part that cannot be read leaves no gap, and the
    // comparison with total below notices it.
    if (header && ReadRange(entry->path, header->offset, header->end, out))
        at += headerBytes;
    if (named) {
        if (ReadRange(namedEntry->path, named->offset, named->end, out + at)) {
            at += dataBytes;
            mLastSent.position = request->position;
            mLastSent.time = uint64_t(named->time) * 1000;
        }
    } else {
        writeIndex(out + at, seconds);
        at += kIndexSize;
    }
    writeIndex(out + at, 0);
    at += kIndexSize;
    if (at != total) {
        // A file that shrank: what could be read, then the end marker.
        SendData(cRawDataBlock(out, int(at)));
        return;
    }
    SendData(answer);
}

cDumpFeeder::~cDumpFeeder()
{
    if (mFd >= 0)
        ::close(mFd);
}

int64_t cDumpFeeder::ReadAt(const QString& path, uint64_t offset, unsigned char* out, size_t n)
{
    // One descriptor is kept for the last path and replaced when the path changes. After a failed
    // open mFd is negative, so the next call tries again.
    if (mFd < 0 || mFdPath != path) {
        if (mFd >= 0)
            ::close(mFd);
        mFdPath = path;
        mFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (mFd < 0)
            return -1;
    }
    size_t done = 0;
    while (done < n) {
        // pread may give less than asked: if 60 of 100 bytes come, the next round asks for 40 at
        // offset + 60.
        const ssize_t got = ::pread(mFd, out + done, n - done, off_t(offset + done));
        // A signal interrupted the call before anything was read; this is no error.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        // The end of the file: the caller sees a count below n.
        if (got == 0)
            break;
        done += size_t(got);
    }
    return int64_t(done);
}

bool cDumpFeeder::ReadRange(const QString& path, uint64_t from, uint64_t to, unsigned char* out)
{
    // The order is tested first because the unsigned difference would wrap. A short read counts as
    // failure.
    return to >= from && ReadAt(path, from, out, size_t(to - from)) == int64_t(to - from);
}

void cDumpFeeder::OnDataRequest()
{
    // Outside the streaming role there is no running position, so the answer is only the end
    // marker.
    if (!mStreaming) {
        cRawDataBlock marker(nullptr, int(kIndexSize));
        writeIndex(marker.GetWritableBytes(), 0);
        SendData(marker);
        return;
    }
    const QStringList& files = mIndex.Files();
    if (files.isEmpty()) {
        SendEndOfFile();
        return;
    }
    cRawDataBlock piece(nullptr, int(kStreamPiece));
    const int64_t n = ReadAt(files.first(), mStreamPosition, piece.GetWritableBytes(), kStreamPiece);
    // A read error ends the stream with the same message as the end of the file.
    if (n <= 0) {
        SendEndOfFile();
        return;
    }
    // A file of 70,000 bytes goes out as 65,535 and then 4,465 bytes; the third request gets the
    // end message.
    mStreamPosition += uint64_t(n);
    SendData(n == int64_t(kStreamPiece) ? piece : cRawDataBlock(piece.GetBytes(), int(n)));
}

void cDumpFeeder::SendEndOfFile()
{
    TNotifyMessage message;
    message.sender = GetSignature();
    message.msgClass = mk::kMsgWarning;
    message.code = mk::kMsgEndOfFile;
    message.level = 6;
    message.title = QStringLiteral("EOF");
    message.text = QStringLiteral("End of file reached");
    SendData(cNotifyBlock<TNotifyMessage>(&message));
}

void cDumpFeeder::OnPlay(const cMemBlock& block)
{
    const auto* play = payloadOf<TVRC3Play>(block);
    if (!play)
        return;
    mForward = play->direction != kPlayBackward;
    // Without a last chunk to compare with, the first chunk after a play carries its header block
    // again.
    mLastSent = TVRC3ChunkInfo{};
    TVRC3ResetNotify reset;
    reset.play = *play;
    SendData(cNotifyBlock<TVRC3ResetNotify>(&reset));
    mResetting = true;
}

void cDumpFeeder::OnArchivesRequest()
{
    const auto& entries = mIndex.Entries();
    QByteArray rows;
    cByteWriter w(rows);
    for (size_t i = 0; i < entries.size(); ++i) {
        TArchiveEntry row;
        // Widened before the product: 1,700,000,000 s are 1,700,000,000,000 ms, too much for 32
        // bits.
        row.start = uint64_t(entries[i].start) * 1000;
        row.end = uint64_t(entries[i].end) * 1000;
        row.number = i;
        row.channels = entries[i].channels;
        encode(w, row);
    }
    // One block holds the record and, directly behind it, the encoded rows;
    // cDumpSource::OnArchives relies on this layout. Without entries the count is 0 and no rows
    // follow.
    cCommandBlock<TArchivesInfo, mk::kArchivesInfo> answer(nullptr,
                                                           uint32_t(sizeof(TArchivesInfo) + rows.size()));
    TArchivesInfo* info = answer.GetWritableRecord();
    info->count = uint32_t(entries.size());
    info->label = mPath.toLocal8Bit();
    std::memcpy(reinterpret_cast<char*>(info) + sizeof(TArchivesInfo), rows.constData(), size_t(rows.size()));
    SendCmd(answer);
}
