// The network reader's connections: starting them, what follows their login, failures and time-outs.
#include "bricks/readers/net/netreader.h"

#include "bricks/readers/net/commandtext.h"
#include "bricks/readers/net/nettimings.h"
#include "bricks/readers/net/readermessages.h"

#include "bricks/messages/catalogue/bytes.h"

using namespace netmsg;
using namespace netproto;

void CVRC3NetReader::startConnection(cNetConnection& c)
{
    c.mAnswerBuffer.clear();
    c.mFramer.reset();
    c.mLink.open();
}

// Bytes after the login answer are dropped: the recorder answers only commands, and none was sent.
void CVRC3NetReader::linkLoggedIn(cRecorderLink& link, std::span<const uint8_t>)
{
    cNetConnection& c = connectionOf(link);
    if (c.mRole != cNetConnection::eRole::Events)
        link.write(channelSelection(mEnabled));
    sendRequests(c);
}

void CVRC3NetReader::linkBytes(cRecorderLink& link, std::span<const uint8_t> bytes)
{
    onAnswerBytes(connectionOf(link), bytes);
}

// The refused connection starts again when its watchdog runs out.
void CVRC3NetReader::linkRefused(cRecorderLink& link, int waitMs)
{
    link.watchdog(waitMs);
}

void CVRC3NetReader::onSocketEnd(cNetConnection& c)
{
    if (!c.mLink.endIsNews())
        return;
    if (!c.mRequests.empty() && c.mRequests.front().sent)
        c.mLink.say(mk::kMsgError, mk::kMsgConnection, QStringLiteral("Recorder fault"),
                    QStringLiteral("the recorder closed the connection during its answer to %1")
                        .arg(QString::fromLatin1(requestText(c.mRequests.front()).trimmed())));
    cutAnswer(c);
    uint32_t msgClass = mk::kMsgError;
    if (c.mRole == cNetConnection::eRole::Data && c.mLink.state() == cRecorderLink::Idle) {
        c.mLink.watchdog(1);
        msgClass = mk::kMsgGeneral;
    } else {
        c.mLink.watchdog(kFailureRetryMs);
        c.mLink.setIdle();
    }
    if (c.mRole == cNetConnection::eRole::Data)
        c.mLink.say(msgClass, mk::kMsgConnection, QStringLiteral("Connection lost"),
            QStringLiteral("Archives socket closed"));
}

void CVRC3NetReader::onTimeout(cNetConnection& c)
{
    // A request that may go unanswered is finished with an empty answer; the connection stays.
    if (c.mLink.state() == cRecorderLink::LoggedIn && !c.mRequests.empty() &&
        c.mRequests.front().sent && c.mRequests.front().finishOnTimeout) {
        const TNetRequest front = c.mRequests.front();
        c.mAnswerBuffer.clear();
        finishAnswer(c, front, {});
        completeRequest(c);
        handOn(c);
        return;
    }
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
    const bool answering = c.mLink.state() == cRecorderLink::LoggedIn && !c.mRequests.empty() &&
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

void CVRC3NetReader::protocolFailure(cNetConnection& c, const QString& why)
{
    c.mLink.fail(why);
}

// The link closed the connection: nothing of its answers is taken up again.
void CVRC3NetReader::linkFailed(cRecorderLink& link)
{
    cNetConnection& c = connectionOf(link);
    c.mResume = false;
    c.mDelivered.clear();
    c.mDeliveredBytes = 0;
    c.mArchiveFramer.reset();
    c.mAnswerBuffer.clear();
    c.mFramer.reset();
    for (TNetRequest& r : c.mRequests)
        r.sent = false;
    link.say(mk::kMsgError, mk::kMsgConnection, QStringLiteral("Connection lost"),
             c.mRole == cNetConnection::eRole::Events ? QStringLiteral("Events socket closed")
                                                      : QStringLiteral("Archives socket closed"));
}

void CVRC3NetReader::play(const cMemBlock& block)
{
    const auto* p = payloadOf<TVRC3Play>(block);
    if (!p)
        return;
    cNetConnection& c = mData;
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
    c.mLink.close();
    mPlay = *p;
    TVRC3ResetNotify reset;
    reset.play = *p;
    SendData(cNotifyBlock<TVRC3ResetNotify>(&reset));
}
