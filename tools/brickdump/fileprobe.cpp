#include "fileprobe.h"

#include "diduda/probebrick.h"
#include "diduda/workerthread.h"
#include "gantry/brickloader.h"
#include "messages/catalogue/wire.h"
#include "parser/parserblocks.h"

#include <QFileInfo>

#include <algorithm>

namespace dumpfile {

namespace {

size_t count(const CProbeBrick& p, uint32_t kind, uint32_t subKind = 0)
{
    size_t n = 0;
    for (const CProbeBrick::Arrival& a : p.Arrivals())
        n += a.type == kind && (!subKind || notifySubKind(a.block) == subKind) ? 1 : 0;
    return n;
}

bool noArchive(const CProbeBrick& p)
{
    for (const CProbeBrick::Arrival& a : p.Arrivals())
        if (notifySubKind(a.block) == mk::kNotifyMessage &&
            payloadOf<TNotifyMessage>(a.block)->code == mk::kMsgNoArchive)
            return true;
    return false;
}

} // namespace

CBrick* CreateReader(cWorkerThreadReceiver* queue, const QString& source, std::vector<CBrick*>& made,
                     QString& error)
{
    if (!QFileInfo::exists(source)) {
        error = QStringLiteral("%1: no such file or folder").arg(source);
        return nullptr;
    }
    TBrickConfig c;
    c.queue = queue;
    c.brickClass = FOURCC("Read");
    c.inFormat = mk::kFormatVrc3;
    c.inKind = FOURCC("Fold");
    c.outFormat = mk::kFormatVrc3;
    c.outKind = mk::kRawData;
    const QByteArray path = source.toLocal8Bit();
    TBrickConfig::SetText(c.param, std::string_view(path.constData(), size_t(path.size())));
    CBrick* reader = CBrickLoader::CreateBrick(FOURCC("Read"), c);
    if (!reader) {
        error = QStringLiteral("no file reader plug-in in %1").arg(CBrickLoader::PluginFolder());
        return nullptr;
    }
    made.push_back(reader);
    return reader;
}

bool Probe(cWorkerThreadReceiver* queue, const QString& source, int timeoutMs, std::vector<CBrick*>& made,
           TDumpProbe& probe, QString& error)
{
    CBrick* reader = CreateReader(queue, source, made, error);
    if (!reader)
        return false;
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
    auto* sink = new CProbeBrick;
    made.push_back(sink);
    TBrickConfig sc;
    sc.queue = queue;
    sink->Create(sc);
    parser->ConnectAfter(reader);
    sink->ConnectAfter(parser);
    sink->ConnectAfter(reader); // the reader's chunk offers and messages
    sink->ConnectOwned(reader); // its archive list

    const uint32_t unused = 0;
    reader->enqueueControl(cCommandBlock<uint32_t, mk::kArchivesRequest>(&unused));
    if (!sink->WaitUntil([](const CProbeBrick& p) { return count(p, mk::kArchivesInfo) || noArchive(p); },
                         timeoutMs)) {
        error = QStringLiteral("%1: timed out listing the archive").arg(source);
        return false;
    }
    if (noArchive(*sink)) {
        error = QStringLiteral("%1: no archive in it").arg(source);
        return false;
    }
    uint64_t endMs = 0;
    probe.firstMs = ~uint64_t(0);
    for (const CProbeBrick::Arrival& a : sink->Arrivals()) {
        if (a.type != mk::kArchivesInfo)
            continue;
        const auto* info = payloadOf<TArchivesInfo>(a.block);
        const auto* rows = static_cast<const uint8_t*>(a.block.GetData()) + sizeof(TArchivesInfo);
        const size_t n =
            std::min<size_t>(info->count, (a.block.GetSize() - sizeof(TArchivesInfo)) / TArchiveEntry::kSize);
        for (size_t i = 0; i < n; ++i) {
            const auto row = decoded<TArchiveEntry>({rows + i * TArchiveEntry::kSize, TArchiveEntry::kSize});
            probe.firstMs = std::min(probe.firstMs, row->start);
            endMs = std::max(endMs, row->end);
            probe.rangeKnown = true;
        }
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
        if (a.type == mk::kVRC3Header) {
            probe.header = *payloadOf<HDR_T>(a.block);
            break;
        }
    if (!probe.rangeKnown)
        return true;

    // The list's range ends after the last chunk: the reader offers the chunk that holds its end.
    const size_t offers = count(*sink, mk::kNotify, mk::kVRC3ChunkAvailable);
    request.time = endMs;
    reader->enqueueControl(cCommandBlock<TCmdRequestChunk, mk::kVRC3ChunkRequest>(&request));
    if (!sink->WaitUntil(
            [offers](const CProbeBrick& p) {
                return count(p, mk::kNotify, mk::kVRC3ChunkAvailable) > offers;
            },
            timeoutMs)) {
        error = QStringLiteral("%1: timed out looking for the last chunk").arg(source);
        return false;
    }
    probe.lastMs = endMs;
    size_t seen = 0;
    for (const CProbeBrick::Arrival& a : sink->Arrivals()) {
        if (a.type != mk::kNotify || notifySubKind(a.block) != mk::kVRC3ChunkAvailable || ++seen <= offers)
            continue;
        const TVRC3ChunkInfo info = payloadOf<TVRC3ChunkRequestNotify>(a.block)->info;
        if (info.position != kNoChunk)
            probe.lastMs = info.time;
        break;
    }
    return true;
}

} // namespace dumpfile
