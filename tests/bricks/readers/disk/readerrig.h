#pragma once

#include "tests/support/bricks/probebrick.h"
#include "platform/diduda/workerthread.h"
#include "bricks/messages/catalogue/catalogue.h"
#include "platform/diduda/brickentry.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// A recorder-disk reader on a worker thread between two probes: the "source" is connected before
// it (receives what it sends upstream) and the "parser" after it (receives its data and
// notifications). Commands go into the reader's control queue as its neighbours would send them.
class cDiskReaderRig
{
public:
    cDiskReaderRig();
    ~cDiskReaderRig();

    // Through the core's CreateBrick, or through the plug-in library's export when one is given.
    bool Create(const QString& partitionName, CreateBrickProc entry = nullptr);
    CBrick* Reader() const { return mReader; }

    void Post(const cMemBlock& command);
    // Posts the commands while the reader is held, so that they wait in its queue together.
    void PostTogether(const std::vector<cMemBlock>& commands);
    void Flush();
    void Send(const cMemBlock& command)
    {
        Post(command);
        Flush();
    }

    void ArchivesRequest();
    void Play(uint64_t timeMs, uint8_t direction);
    void ChunkRequest(uint64_t timeMs, uint32_t mode);
    void ParserChunkRequest(uint64_t position, uint64_t timeMs, bool preview = false);
    void Preview(uint64_t from, uint64_t to);
    void Activity(uint64_t from, uint64_t to, int32_t cells, uint32_t channel);
    void ChannelOn(uint32_t channel);

    // What reached the parser probe since the last Take, in order, and what reached the source.
    std::vector<cMemBlock> TakeDown();
    std::vector<cMemBlock> TakeUp();

private:
    cWorkerThread mThread;
    std::unique_ptr<CProbeBrick> mSource;
    std::unique_ptr<CProbeBrick> mParser;
    CBrick* mReader = nullptr;
};

// Reading what arrived.
QByteArray BytesOf(const cMemBlock& block);
TVRC3ChunkInfo OfferOf(const cMemBlock& block);
const TNotifyMessage& MessageOf(const cMemBlock& block);
const TEventList& EventsOf(const cMemBlock& block);
std::vector<uint8_t> GistCellsOf(const cMemBlock& block, TActivityGist* head = nullptr);
// "ArcA": the count, the label and the rows.
struct TArchiveList
{
    uint32_t count = 0;
    QByteArray label;
    std::vector<TArchiveEntry> rows;
    uint32_t payloadSize = 0;
};
TArchiveList ArchivesOf(const cMemBlock& block);
// The blocks of one kind, or of one notification sub-kind.
std::vector<cMemBlock> OfKind(const std::vector<cMemBlock>& blocks, uint32_t kind);
std::vector<cMemBlock> OfSubKind(const std::vector<cMemBlock>& blocks, uint32_t subKind);
