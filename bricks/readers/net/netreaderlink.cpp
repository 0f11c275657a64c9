// The network reader's connections: starting them, the login, failures and time-outs.
#include "bricks/readers/net/netreader.h"

#include "bricks/readers/net/commandtext.h"
#include "bricks/readers/net/nettimings.h"
#include "bricks/readers/net/readermessages.h"

#include "bricks/messages/catalogue/bytes.h"

#include <algorithm>

using namespace netmsg;
using namespace netproto;

void CVRC3NetReader::startConnection(cNetConnection& c)
{
    c.mQuietClose = false;
    c.mLoginBuffer.clear();
    c.mAnswerBuffer.clear();
    c.mFramer.reset();
    SendData(socketSync(c.mTag));
    ++c.mSyncs;
    SendData(socketOpen(c.mTag, c.mAddress));
    c.mState = cNetConnection::Connecting;
    SendCmd(loginRequest(false, c.mAddress, 1, mLogin, mPassword));
    watchdog(c, kLoginWaitMs);
    SendData(urlUpdateRequest(c.mAddress, this));
}

void CVRC3NetReader::onLoginAnswer(const cMemBlock& block)
{
    const auto* answer = recordOf<TKarn3AuthorizationRespond>(block);
    if (!answer)
        return;
    for (cNetConnection* c : connections()) {
        if (c->mAddress != answer->login.url)
            continue;
        if (!answer->ask && c->mState == cNetConnection::Connecting) {
            // A login the user gave while this connection could not use it goes first.
            const cMemBlock use = c->mUserLogin.IsEmpty() ? block : c->mUserLogin;
            c->mUserLogin = cMemBlock();
            writeLogin(*c, use);
            c->mState = cNetConnection::LoginSent;
        } else if (answer->ask && c->mState == cNetConnection::WaitingForUser) {
            writeLogin(*c, block);
            c->mState = cNetConnection::UserLoginSent;
        } else if (answer->ask) {
            c->mUserLogin = block;
        }
    }
}

void CVRC3NetReader::writeLogin(cNetConnection& c, const cMemBlock& answer)
{
    const auto* a = recordOf<TKarn3AuthorizationRespond>(answer);
    if (!a)
        return;
    SendData(socketSend(c.mTag, QByteArray(1, char(c.mSelector)) +
                                    loginText(a->login.login, a->login.passwordDigest)));
    c.mLoginUsed = answer;
    c.mLoginBuffer.clear();
    watchdog(c, kLoginAnswerMs);
}

void CVRC3NetReader::onLoginBytes(cNetConnection& c, std::span<const uint8_t> bytes)
{
    c.mLoginBuffer.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    switch (checkArchiveLogin(byteView(c.mLoginBuffer))) {
    case eLoginAnswer::Accepted:
        onLoggedIn(c);
        break;
    case eLoginAnswer::Refused:
        onRefused(c);
        break;
    case eLoginAnswer::Garbage:
        c.mLoginBuffer.clear();
        break;
    case eLoginAnswer::Unframeable:
        protocolFailure(c, "a login answer that is neither success nor refusal");
        break;
    case eLoginAnswer::NeedMore:
        break;
    }
}

void CVRC3NetReader::onLoggedIn(cNetConnection& c)
{
    c.mLoginBuffer.clear();
    c.mRefusals = 0;
    mReportedRefusal.clear();
    SendCmd(loginUpdate(c.mAddress));
    c.mState = cNetConnection::LoggedIn;
    say(mk::kMsgClear, 0);
    if (c.mRole != cNetConnection::eRole::Events)
        SendData(socketSend(c.mTag, channelSelection(mEnabled)));
    sendRequests(c);
}

// A refused login waits, longer after each refusal in a row, and is reported to the source once,
// so that the user can be asked for another; the connection waits for that answer meanwhile.
void CVRC3NetReader::onRefused(cNetConnection& c)
{
    c.mLoginBuffer.clear();
    c.mRefusals = std::min(c.mRefusals + 1, 16);
    const int wait = std::min(kRefusedRetryMs << std::min(c.mRefusals - 1, 5), kRefusedRetryMaxMs);
    watchdog(c, wait);
    say(mk::kMsgError, mk::kMsgConnection, QStringLiteral("Access denied"),
        QStringLiteral("Login or pasword may be incorrect"));
    c.mState = cNetConnection::WaitingForUser;
    const auto* used = recordOf<TKarn3AuthorizationRespond>(c.mLoginUsed);
    const QString key = used ? used->login.login + QLatin1Char('\n') + used->login.passwordDigest : QString();
    if (key != mReportedRefusal) {
        mReportedRefusal = key;
        SendCmd(loginRequest(true, c.mAddress, 1, used ? used->login.login : mLogin,
                             used ? used->login.passwordDigest : mPassword));
    }
    log(QStringLiteral("login refused on the %1 connection to %2; next attempt in %3 ms")
            .arg(QLatin1String(c.roleName()), c.mAddress)
            .arg(netMs(wait)));
}

void CVRC3NetReader::onSocketEnd(cNetConnection& c)
{
    if (c.mQuietClose) {
        c.mQuietClose = false;
        return;
    }
    // The end of a connection already replaced by a new attempt (its sync is still on its way).
    if (c.mSyncs > 0 && c.mState != cNetConnection::Idle)
        return;
    cutAnswer(c);
    uint32_t msgClass = mk::kMsgError;
    if (c.mRole == cNetConnection::eRole::Data && c.mState == cNetConnection::Idle) {
        watchdog(c, 1);
        msgClass = mk::kMsgGeneral;
    } else {
        watchdog(c, kFailureRetryMs);
        c.mState = cNetConnection::Idle;
    }
    if (c.mRole == cNetConnection::eRole::Data)
        say(msgClass, mk::kMsgConnection, QStringLiteral("Connection lost"),
            QStringLiteral("Archives socket closed"));
}

void CVRC3NetReader::onTimeout(cNetConnection& c)
{
    cutAnswer(c);
    startConnection(c);
    for (TNetRequest& r : c.mRequests)
        r.sent = false;
}

// The answer now arriving is cut off. Archive bytes already handed on are kept, so that the
// same request's new answer can be taken up after them.
void CVRC3NetReader::cutAnswer(cNetConnection& c)
{
    c.mAnswerBuffer.clear();
    c.mFramer.reset();
    if (c.mResume) {
        c.mResumeMatched = 0;
        return;
    }
    const bool answering = c.mState == cNetConnection::LoggedIn && !c.mRequests.empty() &&
                           c.mRequests.front().sent && carriesArchiveBytes(c.mRequests.front().kind);
    if (answering && c.mDeliveredBytes > 0 && c.mPhase < 5) {
        c.mResume = true;
        c.mResumeMatched = 0;
        c.mArchiveFramer.dropHeld();
        return;
    }
    c.mArchiveFramer.reset();
    c.mDelivered.clear();
    c.mDeliveredBytes = 0;
}

void CVRC3NetReader::protocolFailure(cNetConnection& c, const char* why)
{
    log(QStringLiteral("%1 connection to %2 closed: %3")
            .arg(QLatin1String(c.roleName()), c.mAddress, QLatin1String(why)));
    c.mResume = false;
    c.mDelivered.clear();
    c.mDeliveredBytes = 0;
    c.mArchiveFramer.reset();
    c.mAnswerBuffer.clear();
    c.mLoginBuffer.clear();
    c.mFramer.reset();
    c.mQuietClose = true;
    SendData(socketClose(c.mTag));
    c.mState = cNetConnection::Idle;
    for (TNetRequest& r : c.mRequests)
        r.sent = false;
    watchdog(c, kFailureRetryMs);
    say(mk::kMsgError, mk::kMsgConnection, QStringLiteral("Connection lost"),
        c.mRole == cNetConnection::eRole::Events ? QStringLiteral("Events socket closed")
                                                 : QStringLiteral("Archives socket closed"));
}

void CVRC3NetReader::play(const cMemBlock& block)
{
    const auto* p = recordOf<TVRC3Play>(block);
    if (!p)
        return;
    cNetConnection& c = mData;
    c.mState = cNetConnection::Idle;
    c.mRequests.clear();
    c.mPhase = 5;
    // Nothing of the previous position may reach the reset parser.
    c.mAnswers.clear();
    c.mAnswerBuffer.clear();
    c.mFramer.reset();
    c.mArchiveFramer.reset();
    c.mDelivered.clear();
    c.mDeliveredBytes = 0;
    c.mResume = false;
    c.mQuietClose = false;
    SendData(socketClose(c.mTag));
    SendData(socketSync(c.mTag));
    ++c.mSyncs;
    mPlay = *p;
    TVRC3ResetNotify reset;
    reset.play = *p;
    SendData(cResetNotify(&reset));
}
