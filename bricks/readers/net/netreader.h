#pragma once

#include "bricks/readers/net/netconnection.h"

#include "platform/diduda/brick.h"
#include "bricks/messages/catalogue/commandrecords.h"

#include <QObject>
#include <QString>

#include <array>
#include <bitset>
#include <deque>
#include <memory>
#include <utility>

class QTimer;

// The reader brick for the archive of a networked recorder. It keeps three connections (data,
// preview, events) through socket bricks, logs each in with the login its source gives it, turns
// the commands of the source and the parser into recorder commands, hands the archive bytes of
// the answers to the parser and turns the other answers into the archive list, activity and event
// notifications. Every handler and watchdog runs in the thread of its queue word.
class CVRC3NetReader : public QObject, public cRecorderLinkOwner
{
    Q_OBJECT
public:
    static constexpr uint32_t kDataTag = 0x7453414Du;    // "MASt"
    static constexpr uint32_t kPreviewTag = 0x74534154u; // "TASt"
    static constexpr uint32_t kEventsTag = 0x74537645u;  // "EvSt"
    static constexpr size_t kMaxChunkPositions = 100;

    CVRC3NetReader();
    ~CVRC3NetReader() override;

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;

signals:
    void sig_wdDataStart(int ms);
    void sig_wdDataStop();
    void sig_wdPreviewStart(int ms);
    void sig_wdPreviewStop();
    void sig_wdEventsStart(int ms);
    void sig_wdEventsStop();

public slots:
    void wdOnDataTimeout();
    void wdOnPreviewTimeout();
    void wdOnEventsTimeout();
    void wdSet(QTimer* timer, int ms);

private:
    using TNetRequest = netproto::TNetRequest;
    using eRequest = netproto::eRequest;

    std::array<cNetConnection*, 3> connections() { return {&mData, &mPreview, &mEvents}; }
    cNetConnection* connectionOf(uint32_t tag);
    cNetConnection& connectionOf(const cRecorderLink& link);
    void log(const QString& line) const;

    // Connections (netreaderlink.cpp).
    void linkLoggedIn(cRecorderLink& link, std::span<const uint8_t> rest) override;
    void linkBytes(cRecorderLink& link, std::span<const uint8_t> bytes) override;
    void linkRefused(cRecorderLink& link, int waitMs) override;
    void linkFailed(cRecorderLink& link) override;
    void startConnection(cNetConnection& c);
    void onSocketEnd(cNetConnection& c);
    void onTimeout(cNetConnection& c);
    void protocolFailure(cNetConnection& c, const QString& why);
    void cutAnswer(cNetConnection& c);
    void play(const cMemBlock& block);

    // Requests and answers (netreaderanswers.cpp).
    void addRequest(cNetConnection& c, const TNetRequest& r);
    void sendRequests(cNetConnection& c);
    void onAnswerBytes(cNetConnection& c, std::span<const uint8_t> bytes);
    void onArchiveBytes(cNetConnection& c, std::span<const uint8_t> bytes);
    bool resumeAnswer(cNetConnection& c, std::span<const uint8_t>& bytes);
    void releaseArchiveBytes(cNetConnection& c, std::span<const uint8_t> bytes);
    void finishAnswer(cNetConnection& c, const TNetRequest& r, std::span<const uint8_t> answer);
    void completeRequest(cNetConnection& c);
    void handOn(cNetConnection& c);
    void onIndexState(cNetConnection& c, std::span<const uint8_t> answer);
    void onFileList(std::span<const uint8_t> answer);
    void onActivity(const TNetRequest& r, std::span<const uint8_t> answer);
    void onEvents(std::span<const uint8_t> answer);
    void onArchiveList();
    void onParserChunkRequest(const cMemBlock& block);
    void onChunkRequest(const cMemBlock& block);
    void onPreview(const cMemBlock& block);
    void offer(uint64_t position, uint64_t time, bool preview);
    void onAnswerEnd(const cMemBlock& block);

    static const cRecorderLink::TStyle kDataLink;
    static const cRecorderLink::TStyle kPreviewLink;
    static const cRecorderLink::TStyle kEventsLink;

    cRecorderLogin mCredentials;
    cNetConnection mData{cNetConnection::eRole::Data, *this, kDataLink, mCredentials};
    cNetConnection mPreview{cNetConnection::eRole::Preview, *this, kPreviewLink, mCredentials};
    cNetConnection mEvents{cNetConnection::eRole::Events, *this, kEventsLink, mCredentials};
    TVRC3Play mPlay;
    std::deque<std::pair<uint64_t, uint64_t>> mChunkPositions; // (chunk time ms, position)
    bool mEventsWanted = false;
    std::bitset<256> mEnabled;
};
