#include "tools/brickdump/readerprobe.h"

#include "tools/brickdump/dumpsink.h"

#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/wire.h"
#include "bricks/messages/catalogue/blocks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace dumpprobe {

namespace {

// What the sink after the parser (and, by the rules, the reader) has seen: filled in the chain's
// thread, waited on by the probing thread.
class cProbeWatch
{
public:
    struct TSeen
    {
        bool listed = false;
        TDumpProbe list;    // the range of every list entry seen
        QString failure;    // the first message the rules call a failure
        std::optional<HDR_T> header;
        std::vector<TVRC3ChunkInfo> offers; // the reader's chunk offers, in order
    };

    explicit cProbeWatch(const TReaderProbeRules& rules) : mRules(rules) { mSeen.list.firstMs = ~uint64_t(0); }

    void Note(const cMemBlock& block)
    {
        std::lock_guard lock(mMutex);
        if (block.GetType() == mk::kArchivesInfo)
            NoteList(block);
        else if (block.GetType() == mk::kVRC3Header && !mSeen.header)
            if (const auto* header = payloadOf<HDR_T>(block))
                mSeen.header = *header;
        const uint32_t sub = notifySubKind(block);
        if (sub == mk::kVRC3ChunkAvailable)
            if (const auto* offer = payloadOf<TVRC3ChunkRequestNotify>(block))
                mSeen.offers.push_back(offer->info);
        if (sub == mk::kNotifyMessage && mSeen.failure.isEmpty() && mRules.failure)
            if (const auto* m = payloadOf<TNotifyMessage>(block))
                mSeen.failure = mRules.failure(*m);
        mChanged.notify_all();
    }

    TSeen Seen() const
    {
        std::lock_guard lock(mMutex);
        return mSeen;
    }

    // Waits until `ready` holds for what was seen; keeps the calling thread's own events flowing
    // meanwhile, since the reader may have made objects that live in it.
    bool WaitUntil(const std::function<bool(const TSeen&)>& ready, int timeoutMs) const
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            {
                std::unique_lock lock(mMutex);
                if (ready(mSeen))
                    return true;
                if (deadline.hasExpired())
                    return false;
                mChanged.wait_for(lock, std::chrono::milliseconds(2));
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

private:
    // Widens the range by the list's entries.
    void NoteList(const cMemBlock& block)
    {
        mSeen.listed = true;
        const auto* info = payloadOf<TArchivesInfo>(block);
        if (!info)
            return;
        const auto* rows = static_cast<const uint8_t*>(block.GetData()) + sizeof(TArchivesInfo);
        const size_t n =
            std::min<size_t>(info->count, (block.GetSize() - sizeof(TArchivesInfo)) / TArchiveEntry::kSize);
        for (size_t i = 0; i < n; ++i) {
            const auto row = decoded<TArchiveEntry>({rows + i * TArchiveEntry::kSize, TArchiveEntry::kSize});
            if (!row)
                continue;
            mSeen.list.firstMs = std::min(mSeen.list.firstMs, row->start);
            mSeen.list.lastMs = std::max(mSeen.list.lastMs, row->end);
            mSeen.list.rangeKnown = true;
        }
    }

    const TReaderProbeRules mRules; // a copy: the sink may outlast the probing call
    mutable std::mutex mMutex;
    mutable std::condition_variable mChanged;
    TSeen mSeen;
};

// The list's range ends after the last chunk: the reader offers the chunk that holds its end.
bool findLastChunk(CBrick* reader, const cProbeWatch& watch, const QString& source, int timeoutMs,
                   TDumpProbe& probe, QString& error)
{
    const size_t offers = watch.Seen().offers.size();
    TCmdRequestChunk request;
    request.time = probe.lastMs;
    request.mode = TCmdRequestChunk::kContaining;
    reader->enqueueControl(cChunkRequestCmd(&request));
    if (!watch.WaitUntil([offers](const cProbeWatch::TSeen& s) { return s.offers.size() > offers; }, timeoutMs)) {
        error = QStringLiteral("%1: timed out looking for the last chunk").arg(source);
        return false;
    }
    const TVRC3ChunkInfo offer = watch.Seen().offers[offers];
    if (offer.position != kNoChunk)
        probe.lastMs = offer.time;
    return true;
}

} // namespace

void NewOwner(cWorkerThreadReceiver* queue, CBrick* owned, std::function<void(const cMemBlock&)> handler,
              std::vector<CBrick*>& made)
{
    auto* owner = new cDumpOwner(std::move(handler));
    made.push_back(owner);
    TBrickConfig c;
    c.queue = queue;
    owner->Create(c);
    owner->ConnectOwned(owned);
}

CBrick* CreateReader(cWorkerThreadReceiver* queue, TBrickConfig config, const char* what,
                     std::vector<CBrick*>& made, QString& error)
{
    config.queue = queue;
    config.outFormat = mk::kFormatVrc3;
    config.outKind = mk::kRawData;
    CBrick* reader = CBrickLoader::CreateBrick(FOURCC("Read"), config);
    if (!reader) {
        error = QStringLiteral("no %1 reader plug-in in %2")
                    .arg(QLatin1String(what), CBrickLoader::PluginFolder());
        return nullptr;
    }
    made.push_back(reader);
    return reader;
}

bool Probe(cWorkerThreadReceiver* queue, CBrick* reader, const QString& source, int timeoutMs,
           std::vector<CBrick*>& made, TDumpProbe& probe, QString& error, const TReaderProbeRules& rules)
{
    TBrickConfig pc;
    pc.queue = queue;
    pc.inFormat = mk::kFormatVrc3;
    pc.inKind = mk::kRawData;
    pc.outFormat = mk::kFormatMany;
    pc.outKind = mk::kKindMany;
    CBrick* parser = CBrickLoader::CreateBrick(FOURCC("Pars"), pc);
    if (!parser) {
        error = QStringLiteral("no parser plug-in in %1").arg(CBrickLoader::PluginFolder());
        return false;
    }
    made.push_back(parser);
    // The sink lives in `made` and may outlast this call; the watch is left behind first.
    auto watch = std::make_shared<cProbeWatch>(rules);
    auto* sink = new cDumpSink(0, 0, [watch](int, uint32_t, const cMemBlock& b) { watch->Note(b); });
    made.push_back(sink);
    TBrickConfig sc;
    sc.queue = queue;
    sink->Create(sc);
    parser->ConnectAfter(reader);
    sink->ConnectAfter(parser);
    if (rules.watchReader)
        sink->ConnectAfter(reader);
    sink->ConnectOwned(reader); // the archive list

    const uint32_t unused = 0;
    reader->enqueueControl(cArchivesRequestCmd(&unused));
    using TSeen = cProbeWatch::TSeen;
    if (!watch->WaitUntil([](const TSeen& s) { return s.listed || !s.failure.isEmpty(); }, timeoutMs)) {
        error = QStringLiteral("%1: timed out %2").arg(source, rules.listing);
        return false;
    }
    const TSeen listed = watch->Seen();
    if (!listed.failure.isEmpty()) {
        error = QStringLiteral("%1: %2").arg(source, listed.failure);
        return false;
    }
    probe.rangeKnown = listed.list.rangeKnown;
    probe.firstMs = listed.list.firstMs;
    probe.lastMs = listed.list.lastMs;
    if (!probe.rangeKnown && !rules.noEntries.isEmpty()) {
        error = QStringLiteral("%1: %2").arg(source, rules.noEntries);
        return false;
    }

    // The first recording's header: play from its start.
    TVRC3Play play;
    play.time = probe.rangeKnown ? probe.firstMs : 0;
    reader->enqueueControl(cPlay3Cmd(&play));
    TCmdRequestChunk request;
    request.time = play.time;
    request.mode = TCmdRequestChunk::kContaining;
    reader->enqueueControl(cChunkRequestCmd(&request));
    // A reader may get over a failure (a new connection); when it does not, its reason is given.
    if (!watch->WaitUntil([](const TSeen& s) { return s.header.has_value(); }, timeoutMs)) {
        const TSeen seen = watch->Seen();
        error = !seen.failure.isEmpty()
                    ? QStringLiteral("%1: %2").arg(source, seen.failure)
                    : QStringLiteral("%1: timed out after %2 ms waiting for the archive header of the first chunk")
                          .arg(source)
                          .arg(timeoutMs);
        return false;
    }
    probe.header = *watch->Seen().header;
    if (!probe.rangeKnown || !rules.lastChunkStart)
        return true;
    return findLastChunk(reader, *watch, source, timeoutMs, probe, error);
}

} // namespace dumpprobe
