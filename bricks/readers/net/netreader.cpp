#include "bricks/readers/net/netreader.h"

#include "bricks/readers/net/commandtext.h"
#include "bricks/readers/net/nettimings.h"
#include "bricks/readers/net/readermessages.h"

#include "platform/gantry/debuglog.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

using namespace netmsg;
using netproto::netMs;

CVRC3NetReader::CVRC3NetReader() = default;

CVRC3NetReader::~CVRC3NetReader()
{
    for (cNetConnection* c : connections()) {
        QTimer* timer = std::exchange(c->mWatchdog, nullptr);
        if (!timer)
            continue;
        QObject::disconnect(timer, nullptr, this, nullptr);
        QObject::disconnect(this, nullptr, timer, nullptr);
        if (timer->thread() == QThread::currentThread())
            delete timer;
        else
            timer->deleteLater();
    }
    QCoreApplication::removePostedEvents(this);
    DisconnectFromAll();
}

void CVRC3NetReader::onCreate(const TBrickConfig& config)
{
    const QString address = netproto::withDefaultPort(QString::fromUtf8(TBrickConfig::Text(config.param)));
    const std::string_view second = TBrickConfig::Text(config.param2);
    const netproto::TLoginPair login =
        netproto::splitLogin(QString::fromUtf8(second.data(), qsizetype(second.size())));
    mLogin = login.login;
    mPassword = login.password;
    // The flag byte stands right after the text's terminating zero.
    mEventsWanted = second.size() + 1 < TBrickConfig::kTextSize && config.param2[second.size() + 1] != 0;

    for (cNetConnection* c : connections()) {
        c->mState = cNetConnection::Idle;
        c->mPass = 0;
        c->mAnswers.clear();
        c->mAddress = address;
        c->mSocket.Create(socketConfig(config, c->mTag));
        c->mSocket.ConnectAfter(this);
        ConnectAfter(&c->mSocket);
    }
}

cNetConnection* CVRC3NetReader::connectionOf(uint32_t tag)
{
    for (cNetConnection* c : connections())
        if (c->mTag == tag)
            return c;
    return nullptr;
}

void CVRC3NetReader::createWatchdogs()
{
    mTimersMade = true;
    struct TWiring
    {
        cNetConnection* connection;
        void (CVRC3NetReader::*timeout)();
        void (CVRC3NetReader::*start)(int);
        void (CVRC3NetReader::*stop)();
    };
    const TWiring wiring[] = {
        {&mData, &CVRC3NetReader::wdOnDataTimeout, &CVRC3NetReader::sig_wdDataStart,
         &CVRC3NetReader::sig_wdDataStop},
        {&mPreview, &CVRC3NetReader::wdOnPreviewTimeout, &CVRC3NetReader::sig_wdPreviewStart,
         &CVRC3NetReader::sig_wdPreviewStop},
        {&mEvents, &CVRC3NetReader::wdOnEventsTimeout, &CVRC3NetReader::sig_wdEventsStart,
         &CVRC3NetReader::sig_wdEventsStop},
    };
    for (const TWiring& w : wiring) {
        auto* timer = new QTimer; // no parent: released by the destructor in this thread
        w.connection->mWatchdog = timer;
        QObject::connect(timer, &QTimer::timeout, this, w.timeout, Qt::QueuedConnection);
        QObject::connect(this, w.start, timer, qOverload<int>(&QTimer::start));
        QObject::connect(this, w.stop, timer, &QTimer::stop);
    }
}

void CVRC3NetReader::watchdog(cNetConnection& c, int ms)
{
    if (!mTimersMade)
        createWatchdogs();
    const bool stop = ms == 0;
    ms = netMs(ms);
    switch (c.mRole) {
    case cNetConnection::eRole::Data:
        stop ? emit sig_wdDataStop() : emit sig_wdDataStart(ms);
        break;
    case cNetConnection::eRole::Preview:
        stop ? emit sig_wdPreviewStop() : emit sig_wdPreviewStart(ms);
        break;
    case cNetConnection::eRole::Events:
        stop ? emit sig_wdEventsStop() : emit sig_wdEventsStart(ms);
        break;
    }
}

void CVRC3NetReader::wdSet(QTimer* timer, int ms)
{
    for (cNetConnection* c : connections())
        if (c->mWatchdog == timer && timer)
            ms == 0 ? timer->stop() : timer->start(ms);
}

void CVRC3NetReader::wdOnDataTimeout()
{
    say(mk::kMsgGeneral, mk::kMsgConnecting, QStringLiteral("Connecting"), mData.mAddress);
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

void CVRC3NetReader::say(uint32_t msgClass, uint32_t code, const QString& title, const QString& text)
{
    SendData(message(GetSignature(), msgClass, code, title, text));
}

void CVRC3NetReader::log(const QString& line) const
{
    cDebugLog::Write_to_log(QStringLiteral("CVRC3NetReader: ") + line);
}

bool CVRC3NetReader::onCtrl(const cMemBlock& block)
{
    if (!mTimersMade)
        createWatchdogs();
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
        if (const auto* r = recordOf<TVRC3ActivityRequest>(block)) {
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
        onAnswerEnd(block);
        return true;
    case mk::kChannelOn:
        if (const auto* r = recordOf<TChannelOn>(block); r && r->channel < 256)
            mEnabled.set(r->channel);
        return true;
    case mk::kAuthorizationRespond:
        onLoginAnswer(block);
        return true;
    case mk::kDataRequest:
        mData.mPass += 1;
        handOn(mData);
        if (mData.mState == cNetConnection::Idle)
            SendData(sourceConfig(mData.mAddress));
        return true;
    case mk::kNetUrlUpdateResp:
        if (const auto* r = recordOf<SNetUrlUpdateResp>(block); r && r->url != mData.mAddress)
            for (cNetConnection* c : connections())
                c->mAddress = r->url;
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
    if (!mTimersMade)
        createWatchdogs();
    switch (type) {
    case mk::kNSReceived:
        switch (c->mState) {
        case cNetConnection::LoginSent:
        case cNetConnection::UserLoginSent:
            onLoginBytes(*c, receivedBytes(block));
            break;
        case cNetConnection::LoggedIn:
            onAnswerBytes(*c, receivedBytes(block));
            break;
        default:
            break; // nothing is expected now
        }
        break;
    case mk::kNSError:
        onSocketEnd(*c);
        break;
    default:
        c->mLoginBuffer.clear();
        c->mSyncs = std::max(c->mSyncs - 1, 0);
        break;
    }
    return true;
}
