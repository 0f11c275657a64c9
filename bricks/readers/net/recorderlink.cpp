/*
 * Runs one recorder connection for its owner, from opening the socket through the login to handing
 * over received bytes. open() enters Connecting and asks for a login, onLoginAnswer() writes it,
 * and onLoginBytes() judges the recorder's reply. Once accepted, bytes go straight to the owner;
 * after a refusal the link waits for the user's login or the owner's retry. A sync count and a
 * quiet-close flag decide whether a socket's end is worth reporting. create() must come first,
 * since it sets the address and joins the socket to the owner.
 */
#include "bricks/readers/net/recorderlink.h"

#include "bricks/readers/net/answerframing.h"
#include "bricks/readers/net/commandtext.h"
#include "bricks/readers/net/nettimings.h"
#include "bricks/readers/net/readermessages.h"

#include "bricks/messages/catalogue/bytes.h"
#include "platform/diduda/brick.h"
#include "platform/gantry/debuglog.h"

#include <QThread>

#include <algorithm>

using namespace netmsg;
using namespace netproto;

cRecorderLogin cRecorderLogin::fromConfig(const TBrickConfig& config)
{
    const std::string_view second = TBrickConfig::Text(config.param2);
    const TLoginPair pair = splitLogin(QString::fromUtf8(second.data(), qsizetype(second.size())));
    return {pair.login, pair.password, {}};
}

// The login is held by reference, so links given the same object share its record of the last
// refused login reported.
cRecorderLink::cRecorderLink(cRecorderLinkOwner& owner, const TStyle& style, cRecorderLogin& login)
    : mOwner(owner), mStyle(style), mLogin(login)
{
}

cRecorderLink::~cRecorderLink()
{
    releaseWatchdog();
}

void cRecorderLink::create(const TBrickConfig& config)
{
    mState = Idle;
    mAddress = withDefaultPort(QString::fromUtf8(TBrickConfig::Text(config.param)));
    mSocket.Create(socketConfig(config, mStyle.tag));
    mSocket.ConnectAfter(&mOwner);
    mOwner.ConnectAfter(&mSocket);
}

// The reader sends on the link's behalf: its blocks go where the reader's go.
void cRecorderLink::sendData(const cMemBlock& block)
{
    mOwner.SendData(block);
}

void cRecorderLink::sendCmd(const cMemBlock& block)
{
    mOwner.SendCmd(block);
}

void cRecorderLink::watchdog(int ms)
{
    // The timer is made on first use; if there is still none afterwards, the call does nothing.
    // Zero milliseconds stops it.
    if (!mWatchdog && mMakeWatchdog)
        mMakeWatchdog();
    if (!mWatchdog)
        return;
    if (ms == 0)
        mStopWatchdog();
    else
        mStartWatchdog(netMs(ms));
}

void cRecorderLink::releaseWatchdog()
{
    // Clearing the member first makes a second call harmless.
    QTimer* timer = std::exchange(mWatchdog, nullptr);
    if (!timer)
        return;
    // Both directions are disconnected before deletion, because a timer left to deleteLater()
    // lives on for a while and could still fire into the owner. A QTimer has to be deleted in its
    // own thread.
    QObject::disconnect(timer, nullptr, mOwnerObject, nullptr);
    QObject::disconnect(mOwnerObject, nullptr, timer, nullptr);
    if (timer->thread() == QThread::currentThread())
        delete timer;
    else
        timer->deleteLater();
}

void cRecorderLink::say(uint32_t msgClass, uint32_t code, const QString& title, const QString& text)
{
    sendData(messageNotify(mOwner.GetSignature(), kReaderLevel, msgClass, code, title, text));
}

void cRecorderLink::log(const QString& line) const
{
    cDebugLog::Write_to_log(QStringLiteral("recorder link (%1, %2): ").arg(QLatin1String(mStyle.name), mAddress) +
                            line);
}

void cRecorderLink::write(const QByteArray& bytes)
{
    sendData(socketSend(mStyle.tag, bytes));
}

void cRecorderLink::open()
{
    mQuietClose = false;
    mLoginBuffer.clear();
    if (mStyle.openUpstream) {
        sendCmd(socketConnect(mStyle.tag, mAddress));
    } else {
        sendData(socketSync(mStyle.tag));
        // Counts the sync marks still on their way. Until onSynced() has brought the count back to
        // zero, a socket end is taken as belonging to an earlier connection, unless the link is
        // idle.
        ++mSyncs;
        sendData(socketOpen(mStyle.tag, mAddress));
    }
    // Set before the login is asked for, since onLoginAnswer() takes a remembered login only in
    // this state.
    mState = Connecting;
    sendCmd(loginRequest(false, mAddress, mStyle.level, mLogin.login, mLogin.password));
    watchdog(kLoginWaitMs);
    sendData(urlUpdateRequest(mAddress, &mOwner));
}

// An answer is used only in the state that asked for it: the remembered login on a new
// connection, the user's after a refusal. The user's login that comes at another time is kept
// for the next connection, so that it is never lost.
void cRecorderLink::onLoginAnswer(const cMemBlock& block)
{
    const auto* answer = payloadOf<TKarn3AuthorizationRespond>(block);
    if (!answer || answer->login.url != mAddress)
        return;
    if (!answer->ask && mState == Connecting) {
        // A login the user gave earlier goes ahead of the remembered one and is used up by this
        // attempt.
        const cMemBlock use = mUserLogin.IsEmpty() ? block : mUserLogin;
        mUserLogin = cMemBlock();
        writeLogin(use, true);
        mState = LoginSent;
    } else if (answer->ask && mState == WaitingForUser) {
        writeLogin(block, false);
        mState = UserLoginSent;
    } else if (answer->ask) {
        mUserLogin = block;
    }
}

// The selector byte opens a connection once; a login after a refusal on the same connection is
// the login text alone.
void cRecorderLink::writeLogin(const cMemBlock& answer, bool withSelector)
{
    const auto* a = payloadOf<TKarn3AuthorizationRespond>(answer);
    if (!a)
        return;
    const QByteArray text = loginText(a->login.login, a->login.passwordDigest);
    write(withSelector ? QByteArray(1, char(mStyle.selector)) + text : text);
    // Kept so that onRefused() can tell which login the recorder turned down.
    mLoginUsed = answer;
    mLoginBuffer.clear();
    if (mStyle.loginAnswerMs > 0)
        watchdog(mStyle.loginAnswerMs);
}

void cRecorderLink::onReceived(std::span<const uint8_t> bytes)
{
    switch (mState) {
    case LoginSent:
    case UserLoginSent:
        onLoginBytes(bytes);
        break;
    case LoggedIn:
        mOwner.linkBytes(*this, bytes);
        break;
    default:
        break; // nothing is expected now
    }
}

void cRecorderLink::onLoginBytes(std::span<const uint8_t> bytes)
{
    // The answer may arrive in several pieces, so they are collected until checkLogin() can
    // decide.
    mLoginBuffer.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    switch (checkLogin(byteView(mLoginBuffer))) {
    case eLoginAnswer::Accepted:
        onLoggedIn();
        break;
    case eLoginAnswer::Refused:
        onRefused();
        break;
    case eLoginAnswer::Garbage:
        log(QStringLiteral("%1 bytes that are no login answer dropped").arg(mLoginBuffer.size()));
        mLoginBuffer.clear();
        break;
    case eLoginAnswer::Unframeable:
        fail(QStringLiteral("a malformed answer to the login"));
        break;
    case eLoginAnswer::NeedMore:
        break;
    }
}

void cRecorderLink::onLoggedIn()
{
    // Copied before the buffer is cleared; the owner gets a view of this local copy, valid only
    // during the call.
    const QByteArray rest = mLoginBuffer.mid(qsizetype(kLoginAcceptedSize));
    mLoginBuffer.clear();
    mRefusals = 0;
    mLogin.reported.clear();
    sendCmd(loginUpdate(mAddress));
    mState = LoggedIn;
    say(mk::kMsgClear, 0);
    mOwner.linkLoggedIn(*this, byteView(rest));
}

// A refused login waits, longer after each refusal in a row, and is reported to the source once,
// so that the user can be asked for another; the link waits for that answer meanwhile.
void cRecorderLink::onRefused()
{
    mLoginBuffer.clear();
    mRefusals = std::min(mRefusals + 1, 16);
    // Successive refusals wait 3000, 6000, 12000, 24000 and 48000 ms; the sixth would give 96000
    // and is held at 60000. The limited shift and counter keep a long row of refusals from
    // overflowing.
    const int wait = std::min(kRefusedRetryMs << std::min(mRefusals - 1, 5), kRefusedRetryMaxMs);
    mOwner.linkRefused(*this, wait);
    say(mk::kMsgError, mk::kMsgConnection, QStringLiteral("Access denied"),
        QStringLiteral("Login or pasword may be incorrect"));
    // Has to precede the request below, as the user's answer is written at once only in this
    // state.
    mState = WaitingForUser;
    const auto* used = payloadOf<TKarn3AuthorizationRespond>(mLoginUsed);
    const QString login = used ? used->login.login : mLogin.login;
    const QString password = used ? used->login.passwordDigest : mLogin.password;
    // The line break keeps pairs such as "ab", "c" and "a", "bc" apart. An accepted login clears
    // the record, so a later refusal is reported again.
    const QString key = login + QLatin1Char('\n') + password;
    if (key != mLogin.reported) {
        mLogin.reported = key;
        sendCmd(loginRequest(true, mAddress, mStyle.level, login, password));
    }
    log(QStringLiteral("login refused; next attempt in %1 ms").arg(netMs(wait)));
}

void cRecorderLink::onSynced()
{
    mLoginBuffer.clear();
    mSyncs = std::max(mSyncs - 1, 0);
}

bool cRecorderLink::endIsNews()
{
    // The flag covers a single end, the one that fail() itself caused; the next is judged
    // normally.
    if (mQuietClose) {
        mQuietClose = false;
        return false;
    }
    return mSyncs == 0 || mState == Idle;
}

void cRecorderLink::fail(const QString& why)
{
    log(QStringLiteral("connection closed: %1").arg(why));
    // What went wrong reaches the source and the user, ahead of the lost connection itself.
    say(mk::kMsgError, mk::kMsgConnection, QStringLiteral("Recorder fault"), why);
    mLoginBuffer.clear();
    // Set before the close is sent, so that the resulting socket end does not count as a second
    // failure.
    mQuietClose = true;
    sendData(socketClose(mStyle.tag));
    mState = Idle;
    // Started before the owner is told, so linkFailed() can still replace this delay with its own.
    watchdog(kFailureRetryMs);
    mOwner.linkFailed(*this);
}

// Unlike fail(), this leaves the quiet flag off and the state Idle, so the socket's end does count
// as news. The network reader relies on that in play(): its data connection answers the end with a
// 1 ms watchdog and so reconnects promptly.
void cRecorderLink::close()
{
    mState = Idle;
    mQuietClose = false;
    sendData(socketClose(mStyle.tag));
    sendData(socketSync(mStyle.tag));
    ++mSyncs;
}
