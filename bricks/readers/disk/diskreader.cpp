/*
 * Answers control blocks about the recordings of one partition. CreateBrick looks the partition up
 * and leaves it in the configuration that onCreate reads to open the volume; onCtrl then hands
 * each block to the handler for its type. A play command sets the direction and the current
 * recording, which later chunk requests start from, and announces a reset. Events travel one
 * recording at a time through the reader's own control queue, with mEventCursor marking the next
 * one.
 */
#include "bricks/readers/disk/diskreader.h"

#include "bricks/messages/config/brickwords.h"
#include "bricks/messages/catalogue/blocks.h"
#include "bricks/readers/ext2/partitionfinder.h"

#include <algorithm>
#include <cstring>
#include <memory>

CVRC3DiskReader::CVRC3DiskReader() = default;

CVRC3DiskReader::~CVRC3DiskReader() = default;

CBrick* CVRC3DiskReader::CreateBrick(const TBrickConfig& config)
{
    static constexpr const TBrickWords& kWords = brickWords("CVRC3DiskReader");
    if (!kWords.matches(config))
        return nullptr;
    const std::string_view name = TBrickConfig::Text(config.param);
    // Only the copy may have its parameter overwritten with a pointer, because the partition's
    // name is needed again after Create.
    TBrickConfig copy(config);
    CExt2PartitionFinder finder;
    const bool found = finder.Find(QString::fromLocal8Bit(name.data(), qsizetype(name.size())));
    if (found)
        TBrickConfig::PutPointer(copy.param, &finder.Partition());
    // Tells onCreate whether the parameter holds a partition pointer (1) or still the name's text
    // (0).
    copy.param2[0] = found ? 1 : 0;
    auto reader = std::make_unique<CVRC3DiskReader>();
    if (!reader->Create(copy))
        return nullptr;
    // The finder's record is gone once this returns: the kept configuration names the partition
    // again instead of pointing at it.
    TBrickConfig::SetText(reader->mConfig.param, name);
    return reader.release();
}

void CVRC3DiskReader::onCreate(const TBrickConfig& config)
{
    // The flag has to be checked before the pointer is used, as without a find the parameter still
    // holds text. A failed Open leaves mFound set, and OnPlayCmd tells the two cases apart by
    // that.
    mFound = config.param2[0] != 0;
    const auto* partition = TBrickConfig::GetPointer<const TPartitionInfo>(config.param);
    if (mFound && partition)
        Open(*partition);
}

bool CVRC3DiskReader::CanWork() const
{
    return mFound && IsOpened();
}

bool CVRC3DiskReader::onData(const cMemBlock&)
{
    return true;
}

bool CVRC3DiskReader::onNotify(const cMemBlock&)
{
    return true;
}

bool CVRC3DiskReader::onCtrl(const cMemBlock& block)
{
    // Record handlers run only when payloadOf gives a record; a block without one, or of another
    // type, is passed over with the same result.
    switch (block.GetType()) {
    case mk::kArchivesRequest:
        OnArchivesEntryRequest();
        break;
    case mk::kVRC3ChunkRequest:
        if (const auto* request = payloadOf<TCmdRequestChunk>(block))
            OnChunkRequest(*request);
        break;
    case mk::kVRC3ParserChunkRequest:
        if (const auto* info = payloadOf<TVRC3ChunkInfo>(block)) {
            if (info->preview)
                OnParserPreviewRequest(*info);
            else
                OnParserChunkRequest(*info);
        }
        break;
    case mk::kVRC3Play:
        if (const auto* play = payloadOf<TVRC3Play>(block))
            OnPlayCmd(*play);
        break;
    case mk::kVRC3ActivityRequest:
        // The payload is tested first, so a block without a record is never marked as visited.
        if (const auto* request = payloadOf<TVRC3ActivityRequest>(block);
            request && markVisited(block, this))
            OnGetActivityCmd(*request);
        break;
    case mk::kGetPreview:
        if (const auto* request = payloadOf<TCmdGetPreview>(block); request && markVisited(block, this))
            OnGetPreviewCmd(*request);
        break;
    case mk::kChannelOn:
        if (const auto* channel = payloadOf<TChannelOn>(block))
            TurnChannelOn(*channel);
        break;
    case mk::kNextEventFile:
        SendEvents();
        break;
    default:
        break;
    }
    return true;
}

void CVRC3DiskReader::SendWarning(uint32_t code, const QString& title, const QString& text)
{
    SendData(messageNotify(GetSignature(), kReaderLevel, mk::kMsgWarning, code, title, text));
}

void CVRC3DiskReader::OnPlayCmd(const TVRC3Play& play)
{
    if (!mFound) {
        SendWarning(mk::kMsgNoDisk, QStringLiteral("No disk"), QStringLiteral("No USB storage attached"));
        return;
    }
    if (!IsOpened()) {
        SendWarning(mk::kMsgNoDisk, QStringLiteral("Not a Karn volume"),
                    QStringLiteral("No VRCx files on disk"));
        return;
    }
    // Makes the data header due again: replaying the same recording does not set mEntryChanged, so
    // this flag alone gets the header into the next chunk.
    mPlayStarted = true;
    mPlayTime = play.time;
    // Any value but kPlayBackward counts as forward. The direction must be set before
    // SetCurrentEntryAt, which uses it to pick a neighbour when the time falls between recordings.
    mDirection = play.direction != kPlayBackward ? kPlayForward : kPlayBackward;
    SetCurrentEntryAt(play.time);
    // Events go once per reader, on its first play.
    if (mEventCursor == -1) {
        mEventCursor = 0;
        SendEvents();
    }
    // The reset goes out even when no recording was found and SetCurrentEntryAt has sent its
    // warning.
    cNotifyBlock<TVRC3ResetNotify> reset;
    reset.GetWritableRecord()->play = play;
    SendData(reset);
}

// Inserting at the upper bound keeps the list ascending, as the binary search in ReadEvents needs:
// 2 added to 1, 3, 3 gives 1, 2, 3, 3. A channel switched on after the first play counts only for
// event files not yet read.
void CVRC3DiskReader::TurnChannelOn(const TChannelOn& channel)
{
    mChannelsOn.insert(std::upper_bound(mChannelsOn.begin(), mChannelsOn.end(), channel.channel),
                       channel.channel);
}

// Handles one recording a call and then queues a command that leads back here through onCtrl. A
// recording without events takes a turn too, but sends nothing.
void CVRC3DiskReader::SendEvents()
{
    if (mEventCursor < 0 || mEventCursor >= EntryCount())
        return;
    TDiskEntry& entry = Entry(mEventCursor);
    if (entry.events && entry.events->HasEvents() && entry.events->Rewind()) {
        cNotifyBlock<TEventList> block;
        entry.events->ReadEvents(mChannelsOn, block.GetWritableRecord()->items);
        SendData(block);
    }
    // The cursor moves on whatever the outcome, so an event file that cannot be read is passed
    // over instead of being tried forever.
    ++mEventCursor;
    // Each event file in its own turn of the queue, after the commands already waiting.
    if (mEventCursor < EntryCount()) {
        const uint32_t zero = 0;
        enqueueControl(cNextEventFileCmd(&zero));
    }
}

void CVRC3DiskReader::OnArchivesEntryRequest()
{
    // A reader without recordings lists one recording of start, end and number 0; its end of 0
    // never makes a valid time range for the source.
    const bool works = CanWork();
    const uint32_t n = works ? uint32_t(EntryCount()) : 1;
    cArchivesInfoCmd block(nullptr, uint32_t(sizeof(TArchivesInfo) + TArchiveEntry::kSize * n));
    TArchivesInfo* info = block.GetWritableRecord();
    info->count = n;
    if (!works) {
        std::memset(reinterpret_cast<uint8_t*>(info) + sizeof(TArchivesInfo), 0, TArchiveEntry::kSize);
        SendCmd(block);
        return;
    }
    if (n > 0)
        info->label = VolumeName().toLocal8Bit();
    auto* rows = reinterpret_cast<uint8_t*>(info) + sizeof(TArchivesInfo);
    // Rows follow the head at a stride of kSize, so row 2 starts 2 * kSize bytes after it. The
    // number given is the place in the time-ordered list, the same index that chunk positions are
    // built from, and not the number in the file name.
    for (uint32_t i = 0; i < n; ++i) {
        TArchiveEntry row;
        row.start = EntryStart(int32_t(i));
        row.end = EntryEnd(int32_t(i));
        row.number = i;
        std::memcpy(rows + TArchiveEntry::kSize * i, &row, sizeof row);
    }
    SendCmd(block);
}

void CVRC3DiskReader::OnGetActivityCmd(const TVRC3ActivityRequest& request)
{
    // Older recordings carry no activity the histogram could be made from.
    if (IsCurrentFormat())
        SendActivityVrc3(request);
}

void CVRC3DiskReader::SendActivityVrc3(const TVRC3ActivityRequest& request)
{
    // FindIntersection looks only at the ends, so the start is checked here: for a range of 100 to
    // 200, a recording from 250 to 300 is found but does not overlap, and no histogram is sent.
    const int32_t first = FindIntersection(request.from, request.to);
    if (first < 0 || first >= EntryCount() || EntryStart(first) >= request.to)
        return;
    // The lower bound matters as much as the upper: a negative count turned unsigned would ask for
    // a huge block.
    const uint32_t n = uint32_t(std::clamp(request.cells, 0, kMaxGistCells));
    cNotifyBlock<TActivityGist> block(nullptr, uint32_t(sizeof(TActivityGist) + n));
    TActivityGist head;
    head.from = request.from;
    head.to = request.to;
    head.channel = request.channel;
    head.count = n;
    auto* payload = reinterpret_cast<uint8_t*>(block.GetWritableRecord());
    std::memcpy(payload, &head, sizeof head);
    std::span<uint8_t> cells(payload + sizeof head, n);
    // Cleared once before the loop, since all the recordings in the range write into the same
    // cells.
    std::fill(cells.begin(), cells.end(), uint8_t(0));
    for (int32_t i = first; i < EntryCount() && EntryStart(i) < request.to; ++i)
        Entry(i).tag->AddActivity(head, cells);
    SendData(block);
}
