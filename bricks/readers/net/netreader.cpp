/*
 * Sets up the archive reader's three connections and routes the brick's messages to them. onCtrl
 * turns commands into requests or passes on the parser's reports, while onData finds the
 * connection by its socket tag and lets its link handle the event. The connections share one set
 * of credentials and get the same address, but each has its own request queue and watchdog.
 * Watchdog timers are started and stopped through wdSet, and their timeouts end in onTimeout for
 * the connection concerned.
 */
#include "bricks/readers/net/netreader.h"

#include "bricks/readers/net/nettimings.h"
#include "bricks/readers/net/readermessages.h"

#include "platform/gantry/debuglog.h"

#include <QCoreApplication>
#include <QTimer>

using namespace netmsg;

const cRecorderLink::TStyle CVRC3NetReader::kDataLink{"data", kDataTag, 2, 1, false, netproto::kLoginAnswerMs};
const cRecorderLink::TStyle CVRC3NetReader::kPreviewLink{"preview", kPreviewTag, 2, 1, false,
                                                         netproto::kLoginAnswerMs};
const cRecorderLink::TStyle CVRC3NetReader::kEventsLink{"events", kEventsTag, 3, 1, false, netproto::kLoginAnswerMs};

CVRC3NetReader::CVRC3NetReader()
{
    mData.mLink.wireWatchdog(this, &CVRC3NetReader::wdOnDataTimeout, &CVRC3NetReader::sig_wdDataStart,
                             &CVRC3NetReader::sig_wdDataStop, true);
    mPreview.mLink.wireWatchdog(this, &CVRC3NetReader::wdOnPreviewTimeout, &CVRC3NetReader::sig_wdPreviewStart,
                                &CVRC3NetReader::sig_wdPreviewStop, true);
    mEvents.mLink.wireWatchdog(this, &CVRC3NetReader::wdOnEventsTimeout, &CVRC3NetReader::sig_wdEventsStart,
                               &CVRC3NetReader::sig_wdEventsStop, true);
}

CVRC3NetReader::~CVRC3NetReader()
{
    // The watchdogs are released before the posted events are removed, so that calls they have
    // already queued for this object are removed as well.
    for (cNetConnection* c : connections())
        c->mLink.releaseWatchdog();
    QCoreApplication::removePostedEvents(this);
    DisconnectFromAll();
}

void CVRC3NetReader::onCreate(const TBrickConfig& config)
{
    mCredentials = cRecorderLogin::fromConfig(config);
    // A text of 3 bytes has its zero at index 3 and the flag at index 4. When the text leaves no
    // room for a flag, the size check prevents a read past the field and events count as not
    // wanted.
    const std::string_view second = TBrickConfig::Text(config.param2);
    // The flag byte stands right after the text's terminating zero.
    mEventsWanted = second.size() + 1 < TBrickConfig::kTextSize && config.param2[second.size() + 1] != 0;

    for (cNetConnection* c : connections()) {
        c->mPass = 0;
        c->mAnswers.clear();
        c->mLink.create(config);
    }
}

cNetConnection* CVRC3NetReader::connectionOf(uint32_t tag)
{
    // A tag that belongs to none of the connections gives null, which onData takes as an event to
    // swallow without acting on it.
    for (cNetConnection* c : connections())
        if (c->mLink.tag() == tag)
            return c;
    return nullptr;
}

cNetConnection& CVRC3NetReader::connectionOf(const cRecorderLink& link)
{
    // Links are compared by address, as the link's callbacks receive only the link and not the
    // connection around it.
    for (cNetConnection* c : connections())
        if (&c->mLink == &link)
            return *c;
    return mData; // not reached: every link is one of the three
}

void CVRC3NetReader::wdSet(QTimer* timer, int ms)
{
    // The timer must still belong to a connection, so a call for a timer no longer in use does
    // nothing. The null test matters because a link without a timer would otherwise match a null
    // argument. 0 has to mean stop here: QTimer would take it as an interval and fire on every
    // pass of the event loop.
    for (cNetConnection* c : connections())
        if (c->mLink.watchdogTimer() == timer && timer)
            ms == 0 ? timer->stop() : timer->start(ms);
}

void CVRC3NetReader::wdOnDataTimeout()
{
    mData.mLink.say(mk::kMsgGeneral, mk::kMsgConnecting, QStringLiteral("Connecting"), mData.mLink.address());
    onTimeout(mData);
}

void CVRC3NetReader::wdOnPreviewTimeout()
{
    onTimeout(mPreview);
}

void CVRC3NetReader::wdOnEventsTimeout()
{
    onTimeout(mEvents);
}

void CVRC3NetReader::log(const QString& line) const
{
    cDebugLog::Write_to_log(QStringLiteral("CVRC3NetReader: ") + line);
}

bool CVRC3NetReader::onCtrl(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kArchivesRequest:
        onArchiveList();
        return true;
    case mk::kVRC3ParserChunkRequest:
        onParserChunkRequest(block);
        return true;
    case mk::kVRC3ChunkRequest:
        onChunkRequest(block);
        return true;
    case mk::kGetPreview:
        onPreview(block);
        return true;
    case mk::kVRC3Play:
        play(block);
        return true;
    case mk::kVRC3ActivityRequest:
        // Activity is asked for on the events connection, so it does not wait behind chunk
        // requests on the data connection.
        if (const auto* r = payloadOf<TVRC3ActivityRequest>(block)) {
            TNetRequest request;
            request.kind = eRequest::Activity;
            request.timeoutMs = netproto::kAnswerMs;
            request.first = r->from;
            request.second = r->to;
            request.cells = r->cells;
            request.channel = int32_t(r->channel);
            addRequest(mEvents, request);
        }
        return true;
    case mk::kVRC3Header:
    case mk::kVRC3HeaderPreview:
    case mk::kVRC3ArchiveHeader:
    case mk::kVRC3ArchiveHeaderPreview:
    case mk::kVRC3Index:
    case mk::kVRC3IndexPreview:
        // These blocks are the parser's reports on the bytes it was given; onAnswerEnd uses their
        // order to tell when an archive answer is finished.
        onAnswerEnd(block);
        return true;
    case mk::kChannelOn:
        // bitset::set throws for a position outside the set, so a channel of 256 or more is
        // ignored. onEvents later uses the set when it converts events.
        if (const auto* r = payloadOf<TChannelOn>(block); r && r->channel < 256)
            mEnabled.set(r->channel);
        return true;
    case mk::kAuthorizationRespond:
        for (cNetConnection* c : connections())
            c->mLink.onLoginAnswer(block);
        return true;
    case mk::kDataRequest:
        mData.mPass += 1;
        handOn(mData);
        if (mData.mLink.state() == cRecorderLink::Idle)
            SendData(sourceConfig(mData.mLink.address()));
        return true;
    case mk::kNetUrlUpdateResp:
        // Comparing with the data connection is enough, because the three addresses are changed
        // together.
        if (const auto* r = payloadOf<SNetUrlUpdateResp>(block); r && r->url != mData.mLink.address())
            for (cNetConnection* c : connections())
                c->mLink.setAddress(r->url);
        return true;
    case mk::kSafeModeOn:
    case mk::kSafeModeOff:
    case mk::kRetry:
        return true;
    default:
        return false;
    }
}

bool CVRC3NetReader::onData(const cMemBlock& block)
{
    const uint32_t type = block.GetType();
    if (type != mk::kNSReceived && type != mk::kNSError && type != mk::kNSSynced)
        return false;
    cNetConnection* c = connectionOf(tagOf(block));
    if (!c)
        return true;
    switch (type) {
    case mk::kNSReceived:
        c->mLink.onReceived(receivedBytes(block));
        break;
    case mk::kNSError:
        onSocketEnd(*c);
        break;
    default:
        c->mLink.onSynced();
        break;
    }
    return true;
}
