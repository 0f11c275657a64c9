#include "diskprobe.h"

#include "diduda/probebrick.h"
#include "diduda/workerthread.h"
#include "gantry/brickloader.h"
#include "messages/catalogue/wire.h"
#include "parser/parserblocks.h"

#include <algorithm>

namespace dumpdisk {

namespace {

const QLatin1StringView kPrefix("disk:");

} // namespace

bool IsDiskSource(const QString& source)
{
    return source.startsWith(kPrefix);
}

CBrick* CreateReader(cWorkerThreadReceiver* queue, const QString& source, std::vector<CBrick*>& made,
                     QString& error)
{
    TBrickConfig c;
    c.queue = queue;
    c.inFormat = mk::kFormatVrc3;
    c.inKind = FOURCC("Disk");
    c.outFormat = mk::kFormatVrc3;
    c.outKind = mk::kRawData;
    const QByteArray name = source.mid(kPrefix.size()).toLocal8Bit();
    TBrickConfig::SetText(c.param, std::string_view(name.constData(), size_t(name.size())));
    CBrick* reader = CBrickLoader::CreateBrick(FOURCC("Read"), c);
    if (!reader) {
        error = QStringLiteral("no disk reader plug-in in %1").arg(CBrickLoader::PluginFolder());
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
    sink->ConnectOwned(reader);

    const uint32_t unused = 0;
    reader->enqueueControl(cCommandBlock<uint32_t, mk::kArchivesRequest>(&unused));
    const auto listed = [](const CProbeBrick& p) {
        for (const CProbeBrick::Arrival& a : p.Arrivals())
            if (a.type == mk::kArchivesInfo)
                return true;
        return false;
    };
    if (!sink->WaitUntil(listed, timeoutMs)) {
        error = QStringLiteral("%1: timed out listing the recordings").arg(source);
        return false;
    }
    probe.rangeKnown = false;
    probe.firstMs = ~uint64_t(0);
    probe.lastMs = 0;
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
            probe.lastMs = std::max(probe.lastMs, row->end);
            probe.rangeKnown = true;
        }
    }
    if (!probe.rangeKnown) {
        error = QStringLiteral("%1: no recorder disk with recordings").arg(source);
        return false;
    }

    TVRC3Play play;
    play.time = probe.firstMs;
    reader->enqueueControl(cCommandBlock<TVRC3Play, mk::kVRC3Play>(&play));
    TCmdRequestChunk request;
    request.time = probe.firstMs;
    request.mode = TCmdRequestChunk::kContaining;
    reader->enqueueControl(cCommandBlock<TCmdRequestChunk, mk::kVRC3ChunkRequest>(&request));
    const auto parsed = [](const CProbeBrick& p) {
        for (const CProbeBrick::Arrival& a : p.Arrivals())
            if (a.type == mk::kVRC3Header)
                return true;
        return false;
    };
    if (!sink->WaitUntil(parsed, timeoutMs)) {
        error = QStringLiteral("%1: no archive header could be parsed").arg(source);
        return false;
    }
    for (const CProbeBrick::Arrival& a : sink->Arrivals())
        if (a.type == mk::kVRC3Header) {
            probe.header = *payloadOf<HDR_T>(a.block);
            break;
        }
    return true;
}

} // namespace dumpdisk
