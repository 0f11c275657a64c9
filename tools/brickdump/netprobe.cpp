#include "netprobe.h"

#include "diduda/probebrick.h"
#include "gantry/brickloader.h"
#include "messages/catalogue/loginrecords.h"
#include "messages/catalogue/notifications.h"
#include "messages/catalogue/wire.h"
#include "parser/parserblocks.h"

#include <QCryptographicHash>

#include <algorithm>

namespace dumpnet {

namespace {

const QLatin1StringView kPrefix("net:");

struct TNetSource
{
    QString address;
    QString login;
    QString digest;
};

bool parse(const QString& source, TNetSource& out, QString& error)
{
    const QString rest = source.mid(kPrefix.size());
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = at < 0 ? -1 : rest.left(at).indexOf(QLatin1Char(':'));
    if (at < 0 || colon < 0 || at + 1 >= rest.size()) {
        error = QStringLiteral("%1: expected net:login:password@host[:port]").arg(source);
        return false;
    }
    out.login = rest.left(colon);
    out.digest = QString::fromLatin1(
        QCryptographicHash::hash(rest.mid(colon + 1, at - colon - 1).toUtf8(), QCryptographicHash::Md5)
            .toHex());
    out.address = rest.mid(at + 1);
    return true;
}

} // namespace

bool IsNetSource(const QString& source)
{
    return source.startsWith(kPrefix);
}

CBrick* CreateReader(cWorkerThreadReceiver* queue, const QString& source, std::vector<CBrick*>& made,
                     QString& error)
{
    TNetSource net;
    if (!parse(source, net, error))
        return nullptr;
    TBrickConfig c;
    c.queue = queue;
    c.inFormat = mk::kFormatVrc3;
    c.inKind = FOURCC("Karn");
    c.outFormat = mk::kFormatVrc3;
    c.outKind = mk::kRawData;
    const QByteArray address = net.address.toUtf8();
    const QByteArray login = (net.login + QLatin1Char(':') + net.digest).toUtf8();
    TBrickConfig::SetText(c.param, std::string_view(address.constData(), size_t(address.size())));
    TBrickConfig::SetText(c.param2, std::string_view(login.constData(), size_t(login.size())));
    CBrick* reader = CBrickLoader::CreateBrick(FOURCC("Read"), c);
    if (!reader) {
        error = QStringLiteral("no network reader plug-in in %1").arg(CBrickLoader::PluginFolder());
        return nullptr;
    }
    made.push_back(reader);

    // The login requests go to the reader's owners; this one answers them with the reader's own.
    auto* login8 = new CProbeBrick;
    made.push_back(login8);
    TBrickConfig lc;
    lc.queue = queue;
    login8->Create(lc);
    login8->SetKeepBlocks(false);
    login8->ConnectOwned(reader);
    login8->SetHook([reader](CProbeBrick&, const CProbeBrick::Arrival& a) {
        if (a.type != mk::kAuthorizationRequest)
            return;
        const auto* request = payloadOf<TKarn3AuthorizationRequest>(a.block);
        if (!request || request->ask)
            return; // nobody to ask: a refused login waits for the reader's next attempt
        TKarn3AuthorizationRespond answer;
        answer.login = request->login;
        reader->enqueueControl(cCommandBlock<TKarn3AuthorizationRespond, mk::kAuthorizationRespond>(&answer));
    });
    for (uint32_t ch = 0; ch < 256; ++ch) {
        TChannelOn on;
        on.channel = ch;
        reader->enqueueControl(cCommandBlock<TChannelOn, mk::kChannelOn>(&on));
    }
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
    // The list, or the reader's word that the recorder cannot be reached or refused the login.
    const auto failure = [](const CProbeBrick& p) -> QString {
        for (const CProbeBrick::Arrival& a : p.Arrivals())
            if (a.type == mk::kNotify && notifySubKind(a.block) == mk::kNotifyMessage)
                if (const auto* m = payloadOf<TNotifyMessage>(a.block); m && m->code == mk::kMsgConnection)
                    return m->title + QStringLiteral(": ") + m->text;
        return {};
    };
    const auto listed = [](const CProbeBrick& p) {
        for (const CProbeBrick::Arrival& a : p.Arrivals())
            if (a.type == mk::kArchivesInfo)
                return true;
        return false;
    };
    if (!sink->WaitUntil([&](const CProbeBrick& p) { return listed(p) || !failure(p).isEmpty(); },
                         timeoutMs)) {
        error = QStringLiteral("%1: timed out listing the recordings").arg(source);
        return false;
    }
    if (!listed(*sink)) {
        error = QStringLiteral("%1: %2").arg(source, failure(*sink));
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
        error = QStringLiteral("%1: the recorder lists no recordings").arg(source);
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

} // namespace dumpnet
