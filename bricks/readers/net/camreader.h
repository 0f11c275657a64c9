#pragma once

#include "bricks/readers/net/archiveframer.h"
#include "bricks/readers/net/livequeue.h"
#include "bricks/readers/net/recorderlink.h"

#include "platform/diduda/brick.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <bitset>
#include <deque>

class QTimer;

// The reader brick of a recorder's live cameras: one connection to the live service, logged in
// with the login its source gives it; the live archive bytes wait (in whole blocks, up to a cap)
// until the parser asks for them; PTZ commands are written once the connection is logged in.
class CVRC3CamReader : public QObject, public cRecorderLinkOwner
{
    Q_OBJECT
public:
    static constexpr uint32_t kTag = 0x74536143u; // "CaSt"
    static constexpr size_t kMaxWaitingPtz = 32;

    CVRC3CamReader();
    ~CVRC3CamReader() override;

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;

    QString Address() const { return mLink.address(); }
    QString Login() const { return mCredentials.login; }

signals:
    void sig_setWatchdog(int ms);
    void sig_stopWatchdog();

public slots:
    void OnWatchDog();
    void OnRetry();

private:
    static const cRecorderLink::TStyle kLiveLink;

    // The link's turns.
    void linkLoggedIn(cRecorderLink& link, std::span<const uint8_t> rest) override;
    void linkBytes(cRecorderLink& link, std::span<const uint8_t> bytes) override;
    void linkRefused(cRecorderLink& link, int waitMs) override;
    void linkFailed(cRecorderLink& link) override;
    void scheduleRetry(int ms);
    void log(const QString& line) const;
    void onLive(std::span<const uint8_t> bytes);
    void failed();
    void handOn();
    void ptz(const cMemBlock& block);

    cRecorderLogin mCredentials;
    cRecorderLink mLink{*this, kLiveLink, mCredentials};
    cLiveQueue mData;
    cArchiveFramer mFramer;
    int32_t mPass = 0;
    QTimer* mRetry = nullptr;
    std::bitset<256> mChannels;
    std::deque<QByteArray> mWaitingPtz; // written once the connection is logged in
};
