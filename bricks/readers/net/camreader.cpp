#include "bricks/readers/net/camreader.h"

#include "bricks/readers/net/answerframing.h"
#include "bricks/readers/net/commandtext.h"
#include "bricks/readers/net/nettimings.h"
#include "bricks/readers/net/readermessages.h"

#include "platform/gantry/debuglog.h"
#include "bricks/messages/catalogue/bytes.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

using namespace netmsg;
using namespace netproto;

CVRC3CamReader::CVRC3CamReader() = default;

CVRC3CamReader::~CVRC3CamReader()
{
    DisconnectFromAll();
    if (QTimer* timer = std::exchange(mWatchdog, nullptr)) {
        QObject::disconnect(timer, nullptr, this, nullptr);
        QObject::disconnect(this, nullptr, timer, nullptr);
        if (timer->thread() == QThread::currentThread())
            delete timer;
        else
            timer->deleteLater();
    }
    QCoreApplication::removePostedEvents(this);
}

void CVRC3CamReader::onCreate(const TBrickConfig& config)
{
    mSocket.Create(socketConfig(config, kTag));
    mSocket.ConnectAfter(this);
    ConnectAfter(&mSocket);
    mAddress = withDefaultPort(QString::fromUtf8(TBrickConfig::Text(config.param)));
    const std::string_view second = TBrickConfig::Text(config.param2);
    const TLoginPair pair = splitLogin(QString::fromUtf8(second.data(), qsizetype(second.size())));
    mLogin = pair.login;
    mPassword = pair.password;
}

void CVRC3CamReader::setWatchdog(int ms)
{
    if (!mWatchdog) {
        mWatchdog = new QTimer; // no parent: released by the destructor
        mWatchdog->setSingleShot(true);
        QObject::connect(mWatchdog, &QTimer::timeout, this, &CVRC3CamReader::OnWatchDog);
        QObject::connect(this, &CVRC3CamReader::sig_setWatchdog, mWatchdog, qOverload<int>(&QTimer::start));
        QObject::connect(this, &CVRC3CamReader::sig_stopWatchdog, mWatchdog, &QTimer::stop);
    }
    if (ms == 0)
        emit sig_stopWatchdog();
    else
        emit sig_setWatchdog(netMs(ms));
}

void CVRC3CamReader::scheduleRetry(int ms)
{
    if (!mRetry) {
        mRetry = new QTimer(this);
        mRetry->setSingleShot(true);
        QObject::connect(mRetry, &QTimer::timeout, this, &CVRC3CamReader::OnRetry);
    }
    mRetry->start(netMs(ms));
}

void CVRC3CamReader::say(uint32_t msgClass, uint32_t code, const QString& title, const QString& text)
{
    SendData(message(GetSignature(), msgClass, code, title, text));
}

void CVRC3CamReader::log(const QString& line) const
{
    cDebugLog::Write_to_log(QStringLiteral("CVRC3CamReader: ") + line);
}

void CVRC3CamReader::write(const QByteArray& bytes)
{
    SendData(socketSend(kTag, bytes));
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
        if (const auto* a = recordOf<TKarn3AuthorizationRespond>(block); a && a->login.url == mAddress)
            login(block);
        return true;
    case mk::kChannelOn:
        if (const auto* c = recordOf<TChannelOn>(block); c && c->channel < 256)
            mChannels.set(c->channel);
        return false;
    case mk::kDataRequest:
        mPass += 1;
        handOn();
        if (mState == Idle) {
            OnWatchDog();
            SendData(sourceConfig(mAddress));
        }
        return true;
    case mk::kRetry:
        scheduleRetry(kRetryMs);
        return true;
    case mk::kNetUrlUpdateResp:
        if (const auto* u = recordOf<SNetUrlUpdateResp>(block);
            u && u->requester == static_cast<CBrick*>(this) && u->url != mAddress) {
            mAddress = u->url;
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
            setWatchdog(kLiveSilenceMs);
            received(receivedBytes(block));
        }
        return true;
    case mk::kNSError:
        if (tagOf(block) == kTag)
            failed();
        return true;
    default:
        return false;
    }
}

void CVRC3CamReader::OnWatchDog()
{
    say(mk::kMsgGeneral, mk::kMsgConnecting, QStringLiteral("Connecting"), mAddress);
    scheduleRetry(kRetryMs);
}

void CVRC3CamReader::OnRetry()
{
    mFramer.reset(); // a new connection's stream starts with its own header
    mLoginBuffer.clear();
    SendCmd(socketConnect(kTag, mAddress));
    mState = Connecting;
    SendCmd(loginRequest(false, mAddress, 0, mLogin, mPassword));
    setWatchdog(kLoginWaitMs);
    SendData(urlUpdateRequest(mAddress, this));
}

void CVRC3CamReader::login(const cMemBlock& answer)
{
    const auto* a = recordOf<TKarn3AuthorizationRespond>(answer);
    const QByteArray text = loginText(a->login.login, a->login.passwordDigest);
    if (mState == Idle || mState == Connecting) {
        write(QByteArray(1, char(1)));
        write(text);
    } else if (mState == WaitingForUser) {
        write(text);
    } else {
        return;
    }
    mLoginUsed = answer;
    mLoginBuffer.clear();
    if (mState == Connecting)
        mState = LoginSent;
    else if (mState == WaitingForUser)
        mState = UserLoginSent;
}

void CVRC3CamReader::received(std::span<const uint8_t> bytes)
{
    switch (mState) {
    case LoginSent:
    case UserLoginSent:
        onLoginBytes(bytes);
        break;
    case Streaming:
        onLive(bytes);
        break;
    default:
        break; // nothing is expected now
    }
}

void CVRC3CamReader::onLoginBytes(std::span<const uint8_t> bytes)
{
    mLoginBuffer.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    switch (checkLiveLogin(byteView(mLoginBuffer))) {
    case eLoginAnswer::Accepted: {
        const QByteArray rest = mLoginBuffer.mid(qsizetype(kLoginAcceptedSize));
        mLoginBuffer.clear();
        mRefusals = 0;
        mReportedRefusal.clear();
        if (mRetry)
            mRetry->stop(); // a retry scheduled after a refusal is no longer wanted
        SendCmd(loginUpdate(mAddress));
        mState = Streaming;
        say(mk::kMsgClear, 0);
        while (!mWaitingPtz.empty()) {
            write(mWaitingPtz.front());
            mWaitingPtz.pop_front();
        }
        if (!rest.isEmpty())
            onLive(byteView(rest));
        break;
    }
    case eLoginAnswer::NeedMore:
        break;
    default:
        onRefused();
        break;
    }
}

// As the archive reader: a growing wait between attempts, one report of the refused login to
// the source, and the user's answer awaited meanwhile.
void CVRC3CamReader::onRefused()
{
    mLoginBuffer.clear();
    setWatchdog(0);
    mRefusals = std::min(mRefusals + 1, 16);
    const int wait = std::min(kRefusedRetryMs << std::min(mRefusals - 1, 5), kRefusedRetryMaxMs);
    scheduleRetry(wait);
    say(mk::kMsgError, mk::kMsgConnection, QStringLiteral("Access denied"),
        QStringLiteral("Login or pasword may be incorrect"));
    mState = WaitingForUser;
    const auto* used = recordOf<TKarn3AuthorizationRespond>(mLoginUsed);
    const QString key = used ? used->login.login + QLatin1Char('\n') + used->login.passwordDigest : QString();
    if (key != mReportedRefusal) {
        mReportedRefusal = key;
        SendCmd(loginRequest(true, mAddress, 0, used ? used->login.login : mLogin,
                             used ? used->login.passwordDigest : mPassword));
    }
    log(QStringLiteral("login refused by %1; next attempt in %2 ms").arg(mAddress).arg(netMs(wait)));
}

void CVRC3CamReader::onLive(std::span<const uint8_t> bytes)
{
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
        SendData(rawData(byteView(mData.take())));
    }
}

void CVRC3CamReader::failed()
{
    const eState was = mState;
    mState = Idle;
    mFramer.reset();
    say(mk::kMsgError, mk::kMsgConnection, QStringLiteral("Connection lost"),
        QStringLiteral("Camera socket closed"));
    if (was != Connecting && was != WaitingForUser)
        setWatchdog(kFailureRetryMs);
}

void CVRC3CamReader::ptz(const cMemBlock& block)
{
    if (!markVisited(block, this))
        return;
    const auto* p = recordOf<SPTZCommand>(block);
    if (!p)
        return;
    const QByteArray text = ptzText(p->arg1, p->arg2, p->arg3);
    if (mState == Streaming) {
        write(text);
        return;
    }
    // Only a logged-in connection takes commands; the latest ones wait for the login.
    mWaitingPtz.push_back(text);
    if (mWaitingPtz.size() > kMaxWaitingPtz) {
        mWaitingPtz.pop_front();
        log(QStringLiteral("too many PTZ commands wait for the login; the oldest is dropped"));
    }
}
