/*
 * Turns a recorder source typed as text into a working network reader. One private parser does the
 * splitting, so Parts and SourceConfig hand out the same address, login and digest. CreateReader
 * builds on that configuration, attaches the brick that answers login requests, then switches the
 * channels on; Probe runs such a reader to get the listing. A source without a password must go
 * through WithPassword first, because the parser rejects it.
 */
#include "tools/brickdump/netprobe.h"

#include "bricks/messages/catalogue/loginrecords.h"
#include "bricks/messages/catalogue/notifications.h"
#include "bricks/messages/catalogue/blocks.h"
#include "platform/diduda/brick.h"
#include "tools/brickdump/readerprobe.h"
#include "viewer/engine/sourceconfig.h"

#include <QCryptographicHash>

namespace dumpnet {

namespace {

const QLatin1StringView kPrefix("net:");

struct TNetSource
{
    QString address;
    QString login;
    QString digest;
};

// The caller has already checked the prefix; its four characters are cut off unseen. Splitting at
// the last '@' and the first ':' lets a password hold both: net:ann:p:w@d@host:5049 gives login
// ann, password p:w@d and address host:5049. An empty login or password passes, an empty address
// does not; out is untouched on failure.
bool parse(const QString& source, TNetSource& out, QString& error)
{
    const QString rest = source.mid(kPrefix.size());
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = at < 0 ? -1 : rest.left(at).indexOf(QLatin1Char(':'));
    if (at < 0 || colon < 0 || at + 1 >= rest.size()) {
        error = QStringLiteral("%1: expected net:login:password@host[:port]").arg(Shown(source));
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

bool LacksPassword(const QString& source)
{
    if (!IsNetSource(source))
        return false;
    const QString rest = source.mid(kPrefix.size());
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    // A colon after the '@' belongs to the port, so net:ann@host:5049 still counts as lacking a
    // password; net:@host does not, as its login is empty.
    return at > 0 && !rest.left(at).contains(QLatin1Char(':'));
}

// Needs a source for which LacksPassword is true, so that an '@' exists. The password may itself
// contain '@', since parse splits at the last one.
QString WithPassword(const QString& source, const QString& password)
{
    const qsizetype at = source.lastIndexOf(QLatin1Char('@'));
    return source.left(at) + QLatin1Char(':') + password + source.mid(at);
}

QString Shown(const QString& source)
{
    if (!IsNetSource(source))
        return source;
    const QString rest = source.mid(kPrefix.size());
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    // Without an '@' the whole rest is searched, so the malformed net:ann:pw, which parse quotes
    // in its error, still shows as net:ann:***.
    const qsizetype colon = rest.left(at < 0 ? rest.size() : at).indexOf(QLatin1Char(':'));
    if (colon < 0)
        return source;
    return kPrefix + rest.left(colon + 1) + QStringLiteral("***") + (at < 0 ? QString() : rest.mid(at));
}

bool Parts(const QString& source, QString& address, QString& login, QString& digest, QString& error)
{
    TNetSource net;
    if (!parse(source, net, error))
        return false;
    address = net.address;
    login = net.login;
    digest = net.digest;
    return true;
}

bool SourceConfig(const QString& source, TBrickConfig& c, QString& error)
{
    TNetSource net;
    if (!parse(source, net, error))
        return false;
    sourceconfig::Recorder(false, net.address, net.login, net.digest, c);
    return true;
}

CBrick* CreateReader(cWorkerThreadReceiver* queue, const QString& source, std::vector<CBrick*>& made,
                     QString& error)
{
    TBrickConfig c;
    if (!SourceConfig(source, c, error))
        return nullptr;
    CBrick* reader = dumpprobe::CreateReader(queue, c, "network", made, error);
    if (!reader)
        return nullptr;

    // The login requests go to the reader's owners; this one answers them with the reader's own.
    dumpprobe::NewOwner(
        queue, reader,
        [reader](const cMemBlock& block) {
            if (block.GetType() != mk::kAuthorizationRequest)
                return;
            const auto* request = payloadOf<TKarn3AuthorizationRequest>(block);
            if (!request || request->ask)
                return; // nobody to ask: a refused login waits for the reader's next attempt
            TKarn3AuthorizationRespond answer;
            answer.login = request->login;
            reader->enqueueControl(cLoginAnswerCmd(&answer));
        },
        made);
    // Channels 0 to 255, the same span that --channel accepts.
    for (uint32_t ch = 0; ch < 256; ++ch) {
        TChannelOn on;
        on.channel = ch;
        reader->enqueueControl(cChannelOnCmd(&on));
    }
    return reader;
}

bool Probe(cWorkerThreadReceiver* queue, const QString& source, int timeoutMs, std::vector<CBrick*>& made,
           TDumpProbe& probe, QString& error)
{
    CBrick* reader = CreateReader(queue, source, made, error);
    if (!reader)
        return false;
    // The list, or the reader's word that the recorder cannot be reached or refused the login.
    dumpprobe::TReaderProbeRules rules;
    rules.listing = QStringLiteral("listing the recordings");
    rules.noEntries = QStringLiteral("the recorder lists no recordings");
    // Only connection messages yield a failure text; any other code gives an empty string.
    rules.failure = [](const TNotifyMessage& m) {
        return m.code == mk::kMsgConnection ? m.title + QStringLiteral(": ") + m.text : QString();
    };
    return dumpprobe::Probe(queue, reader, source, timeoutMs, made, probe, error, rules);
}

} // namespace dumpnet
