#pragma once

#include "bricks/readers/net/answerframing.h"
#include "bricks/readers/net/archiveframer.h"
#include "bricks/readers/net/requests.h"

#include "platform/diduda/tcpsocketbrick.h"
#include "bricks/messages/catalogue/containerrecords.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

class QTimer;

// One of the network reader's three recorder connections, with the socket brick it owns.
struct cNetConnection
{
    enum eState : int32_t
    {
        Idle = 0,
        Connecting = 1, // the login was asked from the source
        LoginSent = 2,
        WaitingForUser = 3, // a refused login was reported; the user's login is awaited
        UserLoginSent = 4,
        LoggedIn = 5,
    };
    enum class eRole : uint8_t
    {
        Data,
        Preview,
        Events,
    };

    cNetConnection(eRole role, uint32_t tag, uint8_t selector) : mTag(tag), mSelector(selector), mRole(role)
    {
        mChunkClock.start();
    }

    int32_t mPhase = 0; // progress of the archive answer now arriving
    const uint32_t mTag;
    const uint8_t mSelector;
    const eRole mRole;
    CTcpSocketBrick mSocket;
    std::deque<cMemBlock> mAnswers; // archive bytes waiting to be handed on
    eState mState = Idle;
    int32_t mPass = 0; // answers that may be handed on
    QString mAddress;
    QTimer* mWatchdog = nullptr;
    cMemBlock mLoginUsed; // the last "AnRd" written
    QByteArray mLoginBuffer;
    QByteArray mAnswerBuffer;
    std::deque<netproto::TNetRequest> mRequests;
    ARCHIVE_T_HDR mArchiveHeader1;
    ARCHIVE_T_HDR mArchiveHeader2;
    int32_t mAverage = 256000; // average answer time in ms, times 256
    QElapsedTimer mChunkClock; // since the last finished chunk answer
    bool mNotReady = false;

    // Framing of the answers that are not archive bytes, and whole-block release of those that are.
    netproto::cAnswerFramer mFramer;
    cArchiveFramer mArchiveFramer;
    uint64_t mAnswerBytes = 0; // received for the archive answer now arriving

    // The archive answer now arriving as handed on so far; if the connection is cut, the same
    // request is sent again and what was handed on already is skipped in its new answer.
    std::vector<cMemBlock> mDelivered;
    uint64_t mDeliveredBytes = 0;
    bool mResume = false; // the first request's new answer repeats mDelivered first
    uint64_t mResumeMatched = 0;

    bool mQuietClose = false; // closed by the reader itself; the socket's end report is no news
    int mSyncs = 0;           // "iNSy" sent and not answered yet: an end report before the answer is old
    int mRefusals = 0;        // refused logins in a row
    cMemBlock mUserLogin;     // the user's login that arrived while it could not be used yet

    const char* roleName() const
    {
        return mRole == eRole::Data ? "data" : mRole == eRole::Preview ? "preview" : "events";
    }
};
