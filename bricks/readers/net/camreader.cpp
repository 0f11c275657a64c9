/*
 * Keeps one link to a recorder's live service open and passes its archive bytes to the parser at
 * the pace the parser asks for. Socket messages reach the link through onData; the link calls back
 * with live bytes, which onLive frames and puts into mData, and handOn sends one piece for each
 * data request counted in mPass. Connecting runs through one path: OnWatchDog and the control
 * messages only schedule the retry timer, and OnRetry opens the link. PTZ commands go straight to
 * a logged-in link and otherwise wait in mWaitingPtz until linkLoggedIn writes them.
 */
#include "bricks/readers/net/camreader.h"

#include "bricks/readers/net/commandtext.h"
#include "bricks/readers/net/nettimings.h"
#include "bricks/readers/net/readermessages.h"

#include "platform/gantry/debuglog.h"
#include "bricks/messages/catalogue/bytes.h"

#include <QCoreApplication>
#include <QTimer>

using namespace netmsg;
using namespace netproto;

const cRecorderLink::TStyle CVRC3CamReader::kLiveLink{"live", kTag, 1, 0, true, 0};

CVRC3CamReader::CVRC3CamReader()
{
    mLink.wireWatchdog(this, &CVRC3CamReader::OnWatchDog, &CVRC3CamReader::sig_setWatchdog,
                       &CVRC3CamReader::sig_stopWatchdog, false);
}

CVRC3CamReader::~CVRC3CamReader()
{
    DisconnectFromAll();
    mLink.releaseWatchdog();
    QCoreApplication::removePostedEvents(this);
}

void CVRC3CamReader::onCreate(const TBrickConfig& config)
{
    mLink.create(config);
    mCredentials = cRecorderLogin::fromConfig(config);
}

void CVRC3CamReader::scheduleRetry(int ms)
{
    // The timer is made on first use and shared by all callers. Starting it while it runs restarts
    // it, so several requests to retry end in one attempt, timed by the latest call.
    if (!mRetry) {
        mRetry = new QTimer(this);
        mRetry->setSingleShot(true);
        QObject::connect(mRetry, &QTimer::timeout, this, &CVRC3CamReader::OnRetry);
    }
    mRetry->start(netMs(ms));
}

void CVRC3CamReader::log(const QString& line) const
{
    cDebugLog::Write_to_log(QStringLiteral("CVRC3CamReader: ") + line);
}

bool CVRC3CamReader::onCtrl(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kVRC3Play:
        scheduleRetry(kRetryMs);
        return false;
    case mk::kPTZCommand:
        ptz(block);
        return false;
    case mk::kAuthorizationRespond:
        mLink.onLoginAnswer(block);
        return true;
    case mk::kChannelOn:
        if (const auto* c = payloadOf<TChannelOn>(block); c && c->channel < 256)
            mChannels.set(c->channel);
        return false;
    case mk::kDataRequest:
        // A request that finds the queue empty is not lost: it stays counted in mPass and is
        // served when onLive next adds a piece. With two requests and one piece waiting, the piece
        // goes out and mPass stays at 1.
        mPass += 1;
        handOn();
        if (mLink.state() == cRecorderLink::Idle) {
            OnWatchDog();
            SendData(sourceConfig(mLink.address()));
        }
        return true;
    case mk::kRetry:
        scheduleRetry(kRetryMs);
        return true;
    case mk::kNetUrlUpdateResp:
        // Only an answer to this brick's own request with a changed address leads to a reconnect;
        // the same address again leaves the running connection alone.
        if (const auto* u = payloadOf<SNetUrlUpdateResp>(block);
            u && u->requester == static_cast<CBrick*>(this) && u->url != mLink.address()) {
            mLink.setAddress(u->url);
            scheduleRetry(kRetryMs);
        }
        return false;
    default:
        return false;
    }
}

bool CVRC3CamReader::onData(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kNSReceived:
        if (tagOf(block) == kTag) {
            // The silence watchdog is armed before the link handles the bytes, so that a change
            // made to it during that handling is not overwritten.
            mLink.watchdog(kLiveSilenceMs);
            mLink.onReceived(receivedBytes(block));
        }
        return true;
    case mk::kNSError:
        if (tagOf(block) == kTag && mLink.endIsNews())
            failed();
        return true;
    default:
        return false;
    }
}

void CVRC3CamReader::OnWatchDog()
{
    mLink.say(mk::kMsgGeneral, mk::kMsgConnecting, QStringLiteral("Connecting"), mLink.address());
    scheduleRetry(kRetryMs);
}

void CVRC3CamReader::OnRetry()
{
    mFramer.reset(); // a new connection's stream starts with its own header
    mLink.open();
}

void CVRC3CamReader::linkLoggedIn(cRecorderLink& link, std::span<const uint8_t> rest)
{
    if (mRetry)
        mRetry->stop(); // a retry scheduled after a refusal is no longer wanted
    while (!mWaitingPtz.empty()) {
        link.write(mWaitingPtz.front());
        mWaitingPtz.pop_front();
    }
    // Bytes passed along with the login already belong to the live stream; without this the framer
    // would miss its start.
    if (!rest.empty())
        onLive(rest);
}

void CVRC3CamReader::linkBytes(cRecorderLink&, std::span<const uint8_t> bytes)
{
    onLive(bytes);
}

// The next attempt after a refusal is the retry's, not the watchdog's.
void CVRC3CamReader::linkRefused(cRecorderLink& link, int waitMs)
{
    link.watchdog(0);
    scheduleRetry(waitMs);
}

void CVRC3CamReader::linkFailed(cRecorderLink& link)
{
    mFramer.reset();
    link.say(mk::kMsgError, mk::kMsgConnection, QStringLiteral("Connection lost"),
             QStringLiteral("Camera socket closed"));
}

void CVRC3CamReader::onLive(std::span<const uint8_t> bytes)
{
    // walk and release work as a pair on the same bytes, also when n is 0 and no bytes come out.
    // The early return therefore stands after release, not before it.
    std::vector<cArchiveFramer::TMark> marks;
    const size_t n = mFramer.walk(bytes, &marks);
    QByteArray whole(qsizetype(n), Qt::Uninitialized);
    mFramer.release(bytes, n, reinterpret_cast<uint8_t*>(whole.data()));
    if (n == 0)
        return;
    if (const int dropped = mData.append(whole, marks))
        log(QStringLiteral("the parser falls behind: %1 chunk(s) of live data dropped, %2 bytes wait")
                .arg(dropped)
                .arg(mData.bytes()));
    handOn();
}

void CVRC3CamReader::handOn()
{
    while (mPass > 0 && !mData.empty()) {
        mPass -= 1;
        // The array returned by take is a temporary that lives until the whole statement ends, so
        // the view into it stays valid during SendData.
        SendData(rawData(byteView(mData.take())));
    }
}

void CVRC3CamReader::failed()
{
    // The state is read before setIdle replaces it, because it decides whether the watchdog is
    // armed for another attempt.
    const cRecorderLink::eState was = mLink.state();
    mLink.setIdle();
    linkFailed(mLink);
    if (was != cRecorderLink::Connecting && was != cRecorderLink::WaitingForUser)
        mLink.watchdog(kFailureRetryMs);
}

void CVRC3CamReader::ptz(const cMemBlock& block)
{
    if (!markVisited(block, this))
        return;
    const auto* p = payloadOf<SPTZCommand>(block);
    if (!p)
        return;
    const QByteArray text = ptzText(p->arg1, p->arg2, p->arg3);
    if (mLink.state() == cRecorderLink::LoggedIn) {
        mLink.write(text);
        return;
    }
    // Only a logged-in connection takes commands; the latest ones wait for the login.
    mWaitingPtz.push_back(text);
    // The limit is checked after the push, so the 33rd waiting command pushes out the first and
    // the remaining 32 keep their order.
    if (mWaitingPtz.size() > kMaxWaitingPtz) {
        mWaitingPtz.pop_front();
        log(QStringLiteral("too many PTZ commands wait for the login; the oldest is dropped"));
    }
}
