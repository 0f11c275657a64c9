#include "tools/brickdump/readerprobe.h"

#include "platform/diduda/probebrick.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/wire.h"
#include "bricks/parser/parserblocks.h"

#include <algorithm>

namespace dumpprobe {

namespace {

size_t count(const CProbeBrick& p, uint32_t kind, uint32_t subKind = 0)
{
    size_t n = 0;
    for (const CProbeBrick::Arrival& a : p.Arrivals())
        n += a.type == kind && (!subKind || notifySubKind(a.block) == subKind) ? 1 : 0;
    return n;
}

QString failureOf(const CProbeBrick& p, const TReaderProbeRules& rules)
{
    for (const CProbeBrick::Arrival& a : p.Arrivals())
        if (notifySubKind(a.block) == mk::kNotifyMessage)
            if (const auto* m = payloadOf<TNotifyMessage>(a.block)) {
                QString text = rules.failure(*m);
                if (!text.isEmpty())
                    return text;
            }
    return {};
}

// The first start and the last end of the list's entries.
void readList(const CProbeBrick& p, TDumpProbe& probe)
{
    probe.rangeKnown = false;
    probe.firstMs = ~uint64_t(0);
    probe.lastMs = 0;
    for (const CProbeBrick::Arrival& a : p.Arrivals()) {
        if (a.type != mk::kArchivesInfo)
            continue;
        const auto* info = payloadOf<TArchivesInfo>(a.block);
        if (!info)
            continue;
        const auto* rows = static_cast<const uint8_t*>(a.block.GetData()) + sizeof(TArchivesInfo);
        const size_t n =
            std::min<size_t>(info->count, (a.block.GetSize() - sizeof(TArchivesInfo)) / TArchiveEntry::kSize);
        for (size_t i = 0; i < n; ++i) {
            const auto row = decoded<TArchiveEntry>({rows + i * TArchiveEntry::kSize, TArchiveEntry::kSize});
            if (!row)
                continue;
            probe.firstMs = std::min(probe.firstMs, row->start);
            probe.lastMs = std::max(probe.lastMs, row->end);
            probe.rangeKnown = true;
        }
    }
}

// The list's range ends after the last chunk: the reader offers the chunk that holds its end.
bool findLastChunk(CBrick* reader, CProbeBrick& sink, const QString& source, int timeoutMs, TDumpProbe& probe,
                   QString& error)
{
    const size_t offers = count(sink, mk::kNotify, mk::kVRC3ChunkAvailable);
    TCmdRequestChunk request;
    request.time = probe.lastMs;
    request.mode = TCmdRequestChunk::kContaining;
    reader->enqueueControl(cCommandBlock<TCmdRequestChunk, mk::kVRC3ChunkRequest>(&request));
    if (!sink.WaitUntil(
            [offers](const CProbeBrick& p) {
                return count(p, mk::kNotify, mk::kVRC3ChunkAvailable) > offers;
            },
            timeoutMs)) {
        error = QStringLiteral("%1: timed out looking for the last chunk").arg(source);
        return false;
    }
    size_t seen = 0;
    for (const CProbeBrick::Arrival& a : sink.Arrivals()) {
        if (a.type != mk::kNotify || notifySubKind(a.block) != mk::kVRC3ChunkAvailable || ++seen <= offers)
            continue;
        const auto* offer = payloadOf<TVRC3ChunkRequestNotify>(a.block);
        if (offer && offer->info.position != kNoChunk)
            probe.lastMs = offer->info.time;
        break;
    }
    return true;
}

} // namespace

CProbeBrick* NewProbe(cWorkerThreadReceiver* queue, std::vector<CBrick*>& made)
{
    auto* probe = new CProbeBrick;
    made.push_back(probe);
    TBrickConfig c;
    c.queue = queue;
    probe->Create(c);
    return probe;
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
    CProbeBrick* sink = NewProbe(queue, made);
    parser->ConnectAfter(reader);
    sink->ConnectAfter(parser);
    if (rules.watchReader)
        sink->ConnectAfter(reader);
    sink->ConnectOwned(reader); // the archive list

    const uint32_t unused = 0;
    reader->enqueueControl(cCommandBlock<uint32_t, mk::kArchivesRequest>(&unused));
    const auto listed = [](const CProbeBrick& p) { return count(p, mk::kArchivesInfo) > 0; };
    if (!sink->WaitUntil([&](const CProbeBrick& p) { return listed(p) || !failureOf(p, rules).isEmpty(); },
                         timeoutMs)) {
        error = QStringLiteral("%1: timed out %2").arg(source, rules.listing);
        return false;
    }
    if (const QString failure = failureOf(*sink, rules); !failure.isEmpty()) {
        error = QStringLiteral("%1: %2").arg(source, failure);
        return false;
    }
    readList(*sink, probe);
    if (!probe.rangeKnown && !rules.noEntries.isEmpty()) {
        error = QStringLiteral("%1: %2").arg(source, rules.noEntries);
        return false;
    }

    // The first recording's header: play from its start.
    TVRC3Play play;
    play.time = probe.rangeKnown ? probe.firstMs : 0;
    reader->enqueueControl(cCommandBlock<TVRC3Play, mk::kVRC3Play>(&play));
    TCmdRequestChunk request;
    request.time = play.time;
    request.mode = TCmdRequestChunk::kContaining;
    reader->enqueueControl(cCommandBlock<TCmdRequestChunk, mk::kVRC3ChunkRequest>(&request));
    if (!sink->WaitUntil([](const CProbeBrick& p) { return count(p, mk::kVRC3Header) > 0; }, timeoutMs)) {
        error = QStringLiteral("%1: no archive header could be parsed").arg(source);
        return false;
    }
    for (const CProbeBrick::Arrival& a : sink->Arrivals())
        if (const auto* header = a.type == mk::kVRC3Header ? payloadOf<HDR_T>(a.block) : nullptr) {
            probe.header = *header;
            break;
        }
    if (!probe.rangeKnown || !rules.lastChunkStart)
        return true;
    return findLastChunk(reader, *sink, source, timeoutMs, probe, error);
}

} // namespace dumpprobe
