/*
 * Runs a disk reader between two probe bricks and hands back what it sends each way. All three
 * share the queue of one worker thread: a command is posted to the reader, Flush lets the queue
 * run, and TakeDown and TakeUp collect what the probes received. Create must have returned true
 * before any command is sent, because the commands go straight through mReader. The free functions
 * at the end pick blocks out of the result and decode their payloads.
 */
#include "tests/bricks/readers/disk/readerrig.h"

#include "bricks/messages/config/brickwords.h"
#include "bricks/messages/catalogue/blocks.h"
#include "bricks/readers/disk/diskreader.h"

#include <cstring>

cDiskReaderRig::cDiskReaderRig()
{
    mThread.create();
}

// The reader is connected to both probes, so it goes first, with a flush before and after it for
// work still queued. The thread is the first member declared and so the last destroyed, after
// everything that uses its queue.
cDiskReaderRig::~cDiskReaderRig()
{
    Flush();
    if (mReader)
        destroyBrick(mReader);
    Flush();
    mParser.reset();
    mSource.reset();
}

// Builds the chain source, reader, parser. When the reader cannot be made, mReader stays null and
// the probes remain unconnected, which the destructor allows for.
bool cDiskReaderRig::Create(const QString& partitionName, CreateBrickProc entry)
{
    TBrickConfig probe;
    probe.queue = mThread.GetReceiver();
    mSource = std::make_unique<CProbeBrick>();
    mParser = std::make_unique<CProbeBrick>();
    mSource->Create(probe);
    mParser->Create(probe);

    TBrickConfig config;
    config.queue = mThread.GetReceiver();
    config.brickClass = FOURCC("Read");
    config.inFormat = FOURCC("vrc3");
    config.inKind = FOURCC("Disk");
    config.outFormat = FOURCC("vrc3");
    config.outKind = FOURCC("RDat");
    TBrickConfig::SetText(config.param, partitionName.toLocal8Bit().toStdString());
    mReader = entry ? entry(&config) : CVRC3DiskReader::CreateBrick(config);
    if (!mReader)
        return false;
    mParser->ConnectAfter(mReader);
    mReader->ConnectAfter(mSource.get());
    return true;
}

// Only queues the command; Send also flushes.
void cDiskReaderRig::Post(const cMemBlock& command)
{
    mReader->enqueueControl(command);
}

// Without the stop the worker could handle the first command before the second is queued. The
// reader is released before the flush, so that the flush covers the whole group.
void cDiskReaderRig::PostTogether(const std::vector<cMemBlock>& commands)
{
    mReader->SetStopped(true);
    for (const cMemBlock& command : commands)
        Post(command);
    mReader->SetStopped(false);
    Flush();
}

void cDiskReaderRig::Flush()
{
    // Handling one message may queue another, such as a block on its way to a probe, so a single
    // pass might end too early.
    for (int round = 0; round < 3; ++round)
        mThread.GetReceiver()->Flush(20000);
}

void cDiskReaderRig::ArchivesRequest()
{
    const uint32_t zero = 0;
    Send(cArchivesRequestCmd(&zero));
}

void cDiskReaderRig::Play(uint64_t timeMs, uint8_t direction)
{
    Send(play3Cmd(timeMs, direction));
}

void cDiskReaderRig::ChunkRequest(uint64_t timeMs, uint32_t mode)
{
    Send(chunkRequest(timeMs, mode));
}

// Asks by byte position as well as time, where ChunkRequest gives a time and a mode.
void cDiskReaderRig::ParserChunkRequest(uint64_t position, uint64_t timeMs, bool preview)
{
    TVRC3ChunkInfo info;
    info.position = position;
    info.time = timeMs;
    info.preview = preview ? 1 : 0;
    Send(cChunkInfoCmd(&info));
}

void cDiskReaderRig::Preview(uint64_t from, uint64_t to)
{
    const TCmdGetPreview request{from, to};
    Send(cPreviewRequestCmd(&request));
}

void cDiskReaderRig::Activity(uint64_t from, uint64_t to, int32_t cells, uint32_t channel)
{
    const TVRC3ActivityRequest request{from, to, cells, channel};
    Send(cActivityRequestCmd(&request));
}

void cDiskReaderRig::ChannelOn(uint32_t channel)
{
    const TChannelOn on{channel};
    Send(cChannelOnCmd(&on));
}

// Flushes first so that answers to earlier commands are in. The probe is cleared after copying, so
// the next call returns only newer blocks; what the source received is left alone.
std::vector<cMemBlock> cDiskReaderRig::TakeDown()
{
    Flush();
    std::vector<cMemBlock> out;
    for (const CProbeBrick::Arrival& a : mParser->Arrivals())
        out.push_back(a.block);
    mParser->Clear();
    return out;
}

std::vector<cMemBlock> cDiskReaderRig::TakeUp()
{
    Flush();
    std::vector<cMemBlock> out;
    for (const CProbeBrick::Arrival& a : mSource->Arrivals())
        out.push_back(a.block);
    mSource->Clear();
    return out;
}

QByteArray BytesOf(const cMemBlock& block)
{
    return QByteArray(static_cast<const char*>(block.GetData()), qsizetype(block.GetSize()));
}

TVRC3ChunkInfo OfferOf(const cMemBlock& block)
{
    return payloadOf<TVRC3ChunkRequestNotify>(block)->info;
}

// The reference points into the block's payload, so keep the block for as long as it is used.
const TNotifyMessage& MessageOf(const cMemBlock& block)
{
    return *payloadOf<TNotifyMessage>(block);
}

const TEventList& EventsOf(const cMemBlock& block)
{
    return *payloadOf<TEventList>(block);
}

// The head is copied out, so the payload needs no special alignment. All bytes after it are cells,
// so the block must be at least as long as the head.
std::vector<uint8_t> GistCellsOf(const cMemBlock& block, TActivityGist* head)
{
    TActivityGist h;
    std::memcpy(&h, block.GetData(), sizeof h);
    if (head)
        *head = h;
    const auto* cells = static_cast<const uint8_t*>(block.GetData()) + sizeof h;
    return std::vector<uint8_t>(cells, cells + (block.GetSize() - sizeof h));
}

TArchiveList ArchivesOf(const cMemBlock& block)
{
    TArchiveList list;
    const auto* info = payloadOf<TArchivesInfo>(block);
    list.count = info->count;
    list.label = info->label;
    list.payloadSize = block.GetSize();
    const auto* rows = static_cast<const uint8_t*>(block.GetData()) + sizeof(TArchivesInfo);
    // Stops at the last row that fits whole in the payload. The rows can thus be fewer than count,
    // and a test can compare the two.
    for (uint32_t i = 0;
         i < info->count && sizeof(TArchivesInfo) + (i + 1) * TArchiveEntry::kSize <= block.GetSize(); ++i) {
        TArchiveEntry row;
        std::memcpy(&row, rows + i * TArchiveEntry::kSize, sizeof row);
        list.rows.push_back(row);
    }
    return list;
}

std::vector<cMemBlock> OfKind(const std::vector<cMemBlock>& blocks, uint32_t kind)
{
    std::vector<cMemBlock> out;
    for (const cMemBlock& b : blocks)
        if (b.GetType() == kind)
            out.push_back(b);
    return out;
}

// Asks every block for its sub-kind without looking at GetType first, and keeps the order of
// arrival.
std::vector<cMemBlock> OfSubKind(const std::vector<cMemBlock>& blocks, uint32_t subKind)
{
    std::vector<cMemBlock> out;
    for (const cMemBlock& b : blocks)
        if (notifySubKind(b) == subKind)
            out.push_back(b);
    return out;
}
