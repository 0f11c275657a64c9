#pragma once

#include "bricks/readers/net/answerframing.h"
#include "bricks/readers/net/archiveframer.h"
#include "bricks/readers/net/recorderlink.h"
#include "bricks/readers/net/requests.h"

#include "bricks/messages/catalogue/containerrecords.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

// One of the network reader's three recorder connections: its link and what it asked and got.
struct cNetConnection
{
    enum class eRole : uint8_t
    {
        Data,
        Preview,
        Events,
    };

    cNetConnection(eRole role, cRecorderLinkOwner& owner, const cRecorderLink::TStyle& style,
                   cRecorderLogin& login)
        : mRole(role), mLink(owner, style, login)
    {
        mChunkClock.start();
    }

    int32_t mPhase = 0; // progress of the archive answer now arriving
    const eRole mRole;
    cRecorderLink mLink;
    std::deque<cMemBlock> mAnswers; // archive bytes waiting to be handed on
    int32_t mPass = 0; // answers that may be handed on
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
};
