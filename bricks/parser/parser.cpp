#include "bricks/parser/parser.h"

#include "bricks/parser/vrcconvert.h"

#include "platform/gantry/debuglog.h"
#include "platform/diduda/sliceblock.h"
#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/catalogue/wire.h"
#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/datarecord.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace vrc3;

namespace {

QString threadText()
{
    return QString::number(quintptr(QThread::currentThreadId()), 16);
}

} // namespace

CVrc3Parser::CVrc3Parser()
    : mHeader(cMemBlock()), mIndex(cMemBlock()), mRecord(cMemBlock()), mArchiveHeader(cMemBlock())
{
}

CVrc3Parser::~CVrc3Parser() = default;

void CVrc3Parser::onCreate(const TBrickConfig& config)
{
    if (config.inFormat != mk::kFormatVrc3 && config.inFormat != mk::kFormatVrc1)
        qFatal("%s wrong input.format", "CVrc3Parser::onCreate");
    mFormat = config.inFormat;
}

eGeneration CVrc3Parser::Generation() const
{
    return mFormat == mk::kFormatVrc1 ? eGeneration::Vrc : eGeneration::Vrc3;
}

// ---- handlers

bool CVrc3Parser::onData(const cMemBlock& block)
{
    if (block.GetType() != mk::kRawData)
        return true;
    mBytes.Append(block);
    if (mDataRequests > 0) {
        --mDataRequests;
        ParseLoop();
    }
    return true;
}

bool CVrc3Parser::onCtrl(const cMemBlock& block)
{
    if (block.GetType() != mk::kVRC3ChunkRequest)
        return true;
    cDebugLog::Write_to_log(QStringLiteral("'%1' in thread 0x%2; kVRC3ChunkRequest")
                                .arg(QStringLiteral("CVrc3Parser::onCtrl"), threadText()));
    if (!markVisited(block, this))
        return true;
    mCommands.push_back(block);
    while (ServeCommands())
        ParseLoop();
    return true;
}

bool CVrc3Parser::onNotify(const cMemBlock& block)
{
    switch (notifySubKind(block)) {
    case mk::kVRC3ChunkAvailable:
        if (const auto* offer = payloadOf<TVRC3ChunkRequestNotify>(block)) {
            OnChunkOffer(block, offer->info);
            ParseLoop();
        }
        return true;
    case mk::kVRC3Reset:
        if (const auto* reset = payloadOf<TVRC3ResetNotify>(block)) {
            const TVRC3Play play = reset->play;
            mLastPlay = cPlay3Cmd(&play);
        }
        Reset();
        mChunkInfo = cChunkInfoCmd();
        mPreview = false;
        return CBrick::onNotify(block);
    case mk::kNotifyMessage:
        if (const auto* msg = payloadOf<TNotifyMessage>(block)) {
            if (msg->msgClass == mk::kMsgWarning && msg->code == mk::kMsgEndOfFile)
                ChunkEnd();
        }
        return CBrick::onNotify(block);
    default:
        return CBrick::onNotify(block);
    }
}

// ---- commands and offers

void CVrc3Parser::OnChunkOffer(const cMemBlock& block, const TVRC3ChunkInfo& offer)
{
    if (offer.preview) {
        mCommands.push_back(block);
    } else {
        const TVRC3ChunkInfo& current = *mChunkInfo.GetRecord();
        const bool forward = mLastPlay.GetRecord()->direction != kPlayBackward;
        bool accept;
        if (offer.position == kNoChunk)
            accept = offer.time != current.time;
        else if (current.position == kNoChunk)
            accept = true;
        else if (offer.position > current.position)
            accept = forward;
        else if (offer.position < current.position)
            accept = !forward;
        else
            accept = false;
        if (!accept)
            return;
        mChunkInfo = cChunkInfoCmd(&offer);
        mCommands.push_back(block);
    }
    while (ServeCommands())
        ParseLoop();
}

// Takes the first waiting command when no chunk is being served; true when one was taken (its
// parsing is then the caller's to run).
bool CVrc3Parser::ServeCommands()
{
    while (!mCommands.empty() && !mBusy) {
        const cMemBlock command = mCommands.front();
        mCommands.pop_front();
        if (command.GetType() == mk::kVRC3ChunkRequest) {
            mBusy = true;
            mPreview = false;
            mChunkInfo = cChunkInfoCmd();
            ++mPending;
            return true;
        }
        if (notifySubKind(command) == mk::kVRC3ChunkAvailable) {
            const TVRC3ChunkInfo info = payloadOf<TVRC3ChunkRequestNotify>(command)->info;
            mPreview = info.preview != 0;
            if (mPreview)
                mPreviewSeen.fill(false);
            SendCmd(cChunkInfoCmd(&info));
            ++mPending;
            ++mDataRequests;
            mBusy = true;
            return true;
        }
    }
    return false;
}

// ---- the parse loop

void CVrc3Parser::ParseLoop()
{
    // Serving a command from within the loop continues this loop instead of starting another.
    if (mInLoop)
        return;
    mInLoop = true;
    bool ok = true;
    while (mPending > 0 && ok) {
        if (!mOut.empty()) {
            Flush();
            continue;
        }
        switch (mState) {
        case kExpectHeader:
            ok = HeaderStep();
            break;
        case kExpectIndex:
            ok = IndexStep();
            break;
        default:
            ok = DataStep();
            break;
        }
        if (!mBusy && ServeCommands())
            ok = true;
    }
    mInLoop = false;
}

void CVrc3Parser::DataRequest()
{
    if (mDataRequests >= 2)
        return;
    ++mDataRequests;
    const uint32_t unused = 0;
    SendCmd(cDataRequestCmd(&unused));
}

bool CVrc3Parser::CutByEndMarker(size_t needed) const
{
    const std::optional<size_t> marker = mBytes.FindEndMarker(1);
    return marker && *marker < needed;
}

// ---- header blocks

bool CVrc3Parser::HeaderStep()
{
    if (mBytes.Available() < 4) {
        DataRequest();
        return false;
    }
    // Only a header block can start the stream. An end marker met on the way means the delivery
    // ended without one: it is dropped with everything buffered, as the index step drops it, and
    // no bytes are asked for, since a serving reader would answer with end markers for ever.
    size_t from = 0;
    std::optional<TSyncHit> hit;
    for (;;) {
        hit = mBytes.FindSync(kMaskHeaders | kMaskIndexVrc3, from);
        if (!hit || hit->sync.kind == eSync::Header)
            break;
        if (mBytes.Available() - hit->offset < kIndexSizeVrc3) {
            mBytes.Consume(hit->offset);
            DataRequest();
            return false;
        }
        if (mBytes.EndMarkerAt(hit->offset)) {
            mBytes.Reset();
            ForgetScans();
            return false;
        }
        from = hit->offset + 1;
    }
    if (!hit) {
        mBytes.Consume(mBytes.Available() - 3);
        DataRequest();
        return false;
    }
    mBytes.Consume(hit->offset);
    mFormat = hit->sync.generation == eGeneration::Vrc ? mk::kFormatVrc1 : mk::kFormatVrc3;
    if (mBytes.Available() <= kHeaderHeadSize) {
        DataRequest();
        return false;
    }

    uint8_t head[kHeaderHeadSize];
    mBytes.Read(head, sizeof head);
    const TSize size = headerBlockSize(head);
    if (!size.ok()) {
        mBytes.Consume(1);
        return true;
    }
    if (mBytes.Available() < size.size) {
        if (CutByEndMarker(size.size)) {
            mBytes.Consume(1);
            return true;
        }
        DataRequest();
        return false;
    }

    std::span<const uint8_t> bytes = mBytes.Contiguous(size.size);
    std::vector<uint8_t> copy;
    if (bytes.empty()) {
        copy.resize(size.size);
        mBytes.Read(copy.data(), copy.size());
        bytes = copy;
    }
    TParsed<TVrc3Header> parsed = parseHeaderBlock(bytes);
    if (!parsed.ok()) {
        // A descriptor or text that runs past the block: the block is damaged.
        mBytes.Consume(1);
        return true;
    }
    const uint64_t offset = mBytes.ReadPoint();
    mBytes.Consume(parsed.size);
    TakeHeader(parsed.value, offset);
    return true;
}

void CVrc3Parser::TakeHeader(const TVrc3Header& parsed, uint64_t offset)
{
    mState = kExpectIndex;
    const bool vrc = parsed.generation == eGeneration::Vrc;
    HDR_T record = vrc ? vrcconvert::vrcHeaderRecord(parsed) : headerRecord(parsed);
    ChunkEnd();
    if (vrc) {
        for (int ch = 0; ch < HDR_T::kStreams; ++ch) {
            STREAM_T& s = record.streams[size_t(ch)];
            if (s.type != kStreamSound)
                continue;
            const vrcconvert::TVrcSound sound = vrcconvert::vrcSoundOptions(s.options);
            mChannels[size_t(ch)].sampleRate = sound.rate;
            mChannels[size_t(ch)].ima = sound.ima ? 1 : 0;
        }
    }
    mTypes = channelTypes(record);
    mHeader = cHeaderBlock(&record, 0, mPreview ? mk::kVRC3HeaderPreview : mk::kVRC3Header);
    if (!mPreview)
        QueueParserTag(offset);
    Queue(mHeader);
    SendCmd(mHeader);
    DropArchiveHeaderUnits();
}

void CVrc3Parser::DropArchiveHeaderUnits()
{
    // Never below 0: a negative count would swallow the units of later chunk requests.
    mPending = std::max(0, mPending - mArchiveHeaders);
    mArchiveHeaders = 0;
}

// ---- index and archive header blocks

bool CVrc3Parser::IndexStep()
{
    if (mBytes.Available() < 4) {
        DataRequest();
        return false;
    }
    const std::optional<TSyncHit> hit = mBytes.FindSync(kMaskAny);
    if (!hit) {
        mBytes.Consume(mBytes.Available() - 3);
        DataRequest();
        return false;
    }
    mBytes.Consume(hit->offset);
    switch (hit->sync.kind) {
    case eSync::Header:
        mState = kExpectHeader;
        return true;
    case eSync::ArchiveHeader:
        return ArchiveHeaderStep();
    case eSync::Index:
        break;
    }

    // The layout follows the stream's generation, whichever generation's sync word the block bears.
    const eGeneration layout = Generation();
    const size_t fixed = layout == eGeneration::Vrc ? kIndexSizeVrc : kIndexSizeVrc3;
    uint8_t bytes[kIndexSizeVrc3 + 255];
    if (!mBytes.Read(bytes, fixed)) {
        DataRequest();
        return false;
    }
    const size_t size = layout == eGeneration::Vrc ? fixed : fixed + bytes[12];
    if (mBytes.Available() < size) {
        if (CutByEndMarker(size)) {
            mBytes.Consume(1);
            return true;
        }
        DataRequest();
        return false;
    }
    mBytes.Read(bytes, size);
    const TParsed<TVrc3Index> parsed = parseIndexBlock({bytes, size}, layout);
    if (!parsed.ok()) {
        mBytes.Consume(1);
        return true;
    }
    return TakeIndex(parsed.value, parsed.size);
}

bool CVrc3Parser::TakeIndex(const TVrc3Index& index, size_t size)
{
    ChunkEnd();
    // An archive header opens a unit of work, which the index block after the second one ends (a
    // recorder's answer: archive header, the chunk's index block and records, archive header, the
    // closing index block). An archive header whose own records ran up to this index block was
    // part of the chunk before it: its unit ends here, since left standing it would carry the
    // parse on into the next chunk unasked and a later pair would take it back a second time.
    if (mArchiveRecords && mArchiveHeaders != 2)
        DropArchiveHeaderUnits();
    mArchiveRecords = false;
    if (mPending == 0)
        return false; // it starts the next chunk wanted
    const uint64_t offset = mBytes.ReadPoint();
    const IDX_T record = indexRecord(index);
    // An end marker with records after it is an index block whose time was damaged to 0: its
    // chunk is parsed like any other, and a reader that indexes leaves it out by its time.
    bool endMarker = index.isEndMarker();
    // A reader's end marker has the 13 bytes of its own layout whatever the stream's generation.
    if (endMarker && RecordsFollow(mBytes.EndMarkerAt(0) ? kIndexSizeVrc3 : size)) {
        LogDamage(
            QStringLiteral("an index block of time 0 is followed by records; taken as a damaged chunk"));
        endMarker = false;
    }
    const uint32_t kind = mPreview ? mk::kVRC3IndexPreview : mk::kVRC3Index;
    cIndexBlock block(nullptr, IDX_T::kItemRoom, kind);
    *block.GetWritableRecord() = record;
    unsigned char* items = block.GetWritableExtra();
    std::memset(items, 0, IDX_T::kItemRoom);
    if (!index.items.empty())
        std::memcpy(items, index.items.data(), index.items.size());
    mBytes.Consume(size);

    if (endMarker) {
        DropArchiveHeaderUnits();
        mBytes.Reset();
        ForgetScans();
        // Work left and no bytes on their way: in a file the end marker may be followed by more
        // archive, or by the end of the file, so bytes are asked for. An end marker that is the
        // whole delivery (a serving reader's answer to such a request) is not asked about again.
        if (mPending > 0 && mDataRequests == 0 && offset != 0)
            DataRequest();
        return false;
    }
    if (mArchiveHeaders == 2) {
        SendCmd(block);
        DropArchiveHeaderUnits();
        // Parsing goes on while work is left; the loop stops by itself when none is.
        return true;
    }
    mIndex = block;
    ChunkStart();
    if (!mPreview)
        QueueParserTag(offset);
    Queue(mIndex);
    SendCmd(mIndex);
    mState = kExpectData;
    return true;
}

bool CVrc3Parser::ArchiveHeaderStep()
{
    uint8_t bytes[kArchiveHeaderSize];
    if (!mBytes.Read(bytes, sizeof bytes)) {
        DataRequest();
        return false;
    }
    const TParsed<ARCHIVE_T_HDR> parsed = parseArchiveHeaderBlock(bytes);
    if (!parsed.ok() || parsed.value.length > kMaxArchiveHeaderData) {
        mBytes.Consume(1);
        return true;
    }
    const size_t needed = kArchiveHeaderSize + parsed.value.length;
    // A delivery that ends before the records it announces: the records there are parsed one by
    // one, each on its own terms.
    if (mBytes.Available() < needed && !CutByEndMarker(needed)) {
        DataRequest();
        return false;
    }
    const ARCHIVE_T_HDR record = parsed.value;
    mArchiveHeader =
        cArchiveHeaderBlock(&record, 0, mPreview ? mk::kVRC3ArchiveHeaderPreview : mk::kVRC3ArchiveHeader);
    if (!mPreview)
        QueueParserTag(mBytes.ReadPoint());
    mBytes.Consume(kArchiveHeaderSize);
    Queue(mArchiveHeader);
    SendCmd(mArchiveHeader);
    ++mPending;
    ++mArchiveHeaders;
    mArchiveRecords = false;
    mState = kExpectData;
    return true;
}

// ---- data records

bool CVrc3Parser::DataStep()
{
    uint8_t headBytes[kRecordHeadSize];
    if (!mBytes.Read(headBytes, sizeof headBytes)) {
        DataRequest();
        return false;
    }
    if (const auto sync = classifySync(wordAt(headBytes))) {
        mState = sync->kind == eSync::Header ? kExpectHeader : kExpectIndex;
        return true;
    }
    const DATA_T head = recordHead(headBytes);
    const uint8_t type = mTypes[head.channel];
    const TSize size = recordSize(headBytes, Generation(), type);
    if (!size.ok()) {
        mState = kExpectIndex;
        return true;
    }

    const bool drop = mPreview && (head.channel >= 4 || mPreviewSeen[head.channel]);
    uint32_t kind = dataKindForType(type);
    if (!drop && mPreview && kind == mk::kVRC3Video)
        kind = mk::kVRC3Preview;
    cDataBlock block{cMemBlock()};
    switch (ParseRecord(head, type, size.size, kind, block)) {
    case eRecord::Incomplete:
        return false;
    case eRecord::Dropped:
        return true;
    case eRecord::Parsed:
        break;
    }
    mArchiveRecords = mArchiveRecords || mArchiveHeaders > 0;
    if (drop)
        return true;
    if (kind == mk::kVRC3Preview)
        mPreviewSeen[head.channel] = true;
    Queue(block);

    if (Generation() == eGeneration::Vrc && head.channel == 192 && type == kStreamBinary) {
        const unsigned char* pairs = block.GetExtra();
        const size_t n = size_t(block.GetExtraSize()) / 2;
        for (size_t i = 0; i < n; ++i)
            mChannels[pairs[2 * i]].vrcValue = pairs[2 * i + 1];
    }
    return true;
}

CVrc3Parser::eRecord CVrc3Parser::ParseRecord(const DATA_T& head, uint8_t type, size_t inStream, uint32_t kind,
                                              cDataBlock& out)
{
    const bool vrc = Generation() == eGeneration::Vrc;
    const bool headed = head.pieceClass() == kPieceFirst || head.pieceClass() == kPieceWhole;
    if (headed) {
        uint8_t headBytes[kRecordHeadSize + kVideoHeadSize];
        if (!vrc && type == kStreamVideo && mBytes.Read(headBytes, sizeof headBytes)) {
            const uint16_t v = parseRecordHead(headBytes, Generation(), type).value.timeOffset;
            if (v > mChunkMs || (v != 0 && mChunkMs > kChunkMs))
                mChunkMs = v;
        }
        if (!mPreview)
            QueueParserTag(mBytes.ReadPoint());
    }
    const size_t length = head.length;
    // A VRC video record carries no video head in the stream; the parser makes one.
    const bool vrcVideo = vrc && type == kStreamVideo && headed;
    if (const std::optional<size_t> cut = DamagedLengthCut(inStream)) {
        LogDamage(QStringLiteral("a record of channel %1 claims %2 bytes and runs over the next block; "
                                 "it is dropped and parsing goes on at that block")
                      .arg(head.channel)
                      .arg(inStream));
        mBytes.Consume(*cut);
        mState = kExpectIndex;
        return eRecord::Dropped;
    }
    if (mBytes.Available() < inStream) {
        if (const auto marker = mBytes.FindEndMarker(1); marker && *marker < inStream) {
            // The delivery ended inside the record: it is dropped up to the end marker.
            mBytes.Consume(*marker);
            mState = kExpectIndex;
            return eRecord::Dropped;
        }
        DataRequest();
        return eRecord::Incomplete;
    }

    TChannel& channel = mChannels[head.channel];
    if (vrc && type == kStreamText) {
        std::vector<char> text(length);
        mBytes.Read(text.data(), length, kRecordHeadSize);
        const QByteArray converted = vrcconvert::koi8ToUtf8(QByteArrayView(text.data(), qsizetype(length)));
        out = cDataBlock(nullptr, int(converted.size() + 1), kind);
        DATA_T* rec = out.GetWritableRecord();
        *rec = head;
        rec->length = uint16_t(converted.size() + 1);
        unsigned char* bytes = out.GetWritableExtra();
        std::memcpy(bytes, converted.constData(), size_t(converted.size()));
        bytes[converted.size()] = 0;
    } else if (vrcVideo) {
        TVrc3Record converted;
        converted.head = head;
        converted.head.flags =
            uint8_t((head.flags & 0xC0) | ((head.flags & 1) ? 0 : 0x20) | ((channel.vrcValue >> 3) & 0x1F));
        converted.hasVideoHead = true;
        converted.timeOffset = mChunkMs;
        converted.frameType = channel.frameCounter++;
        out = cDataBlock(nullptr, int(kVideoHeadSize + length), kind);
        unsigned char* bytes = out.GetWritableBytes();
        const size_t written = writeRecordHead({bytes, kRecordHeadSize + kVideoHeadSize}, converted);
        mBytes.Read(bytes + written, length, kRecordHeadSize);
    } else {
        // A record whose bytes lie together in memory is taken as a view of them, anything else
        // copied once.
        cVrc3ByteQueue::TOwners owners;
        const std::span<const uint8_t> view = mBytes.Contiguous(inStream, 0, &owners);
        if (!view.empty()) {
            out = sliceBlock<cDataBlock>(owners.span(), view.data(), uint32_t(inStream), kind);
        } else {
            out = cDataBlock(nullptr, int(inStream - kRecordHeadSize), kind);
            mBytes.Read(out.GetWritableBytes(), inStream);
        }
    }
    mBytes.Consume(inStream);
    mRecord = out;

    if (vrc && type == kStreamSound) {
        uint32_t samples;
        if (length == 2) {
            samples = cByteReader({out.GetExtra(), 2}).u16();
        } else {
            samples = channel.ima ? uint32_t(2 * length) : uint32_t(length / 2);
        }
        channel.sampleCount += samples;
        if (channel.sampleRate != 0) {
            const auto duration = uint16_t(uint64_t(channel.sampleCount) * 1000 / channel.sampleRate);
            if (duration > mChunkMs)
                mChunkMs = duration;
        }
    }
    return eRecord::Parsed;
}

// ---- output

void CVrc3Parser::Queue(const cMemBlock& block)
{
    mOut.push_back(block);
    Flush();
}

void CVrc3Parser::Flush()
{
    while (mPending > 0 && !mOut.empty()) {
        const cMemBlock block = std::move(mOut.front());
        mOut.pop_front();
        if (streamTagKind(block) == mk::kTagFinish)
            --mPending;
        SendData(block);
    }
}

void CVrc3Parser::QueueParserTag(uint64_t offset)
{
    TParserTag tag;
    tag.offset = offset;
    Queue(cParserTagBlock(&tag));
}

void CVrc3Parser::QueueStreamTag(uint64_t timeMs, uint32_t subKind)
{
    TStreamTag tag;
    tag.time = timeMs;
    tag.subKind = subKind;
    Queue(cStreamTagBlock(&tag));
}

// ---- chunks

void CVrc3Parser::ChunkStart()
{
    if (mChunkOpen)
        return;
    for (TChannel& c : mChannels) {
        c.frameCounter = 0;
        c.sampleCount = 0;
        c.vrcValue = 0;
    }
    mChunkOpen = true;
    if (!mPreview)
        QueueStreamTag(uint64_t(mIndex.GetRecord()->time) * 1000, mk::kTagStart);
}

void CVrc3Parser::ChunkEnd()
{
    if (!mChunkOpen)
        return;
    mChunkOpen = false;
    if (!mPreview) {
        const uint64_t seconds = uint64_t(mIndex.GetRecord()->time) + (uint64_t(mChunkMs) + 999) / 1000;
        QueueStreamTag(seconds * 1000, mk::kTagFinish);
    }
    mChunkMs = 0;
    TVRC3ChunkFinished finished;
    finished.info = mPreview ? *mPreviewChunkInfo.GetRecord() : *mChunkInfo.GetRecord();
    SendCmd(cNotifyBlock<TVRC3ChunkFinished>(&finished));
    mBusy = false;
}

void CVrc3Parser::Reset()
{
    mPending = 0;
    mState = kExpectHeader;
    mDataRequests = 0;
    mBytes.Reset();
    ForgetScans();
    mHeader = cHeaderBlock(cMemBlock());
    mIndex = cIndexBlock(cMemBlock());
    mRecord = cDataBlock(cMemBlock());
    mTypes.fill(0);
    mOut.clear();
    mCommands.clear();
    mChunkOpen = false;
    mChunkMs = 0;
    mBusy = false;
    mArchiveHeaders = 0;
    mArchiveRecords = false;
}
