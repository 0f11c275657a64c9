#pragma once

#include "bricks/readers/net/archiveframer.h"
#include "bricks/readers/net/livequeue.h"

#include "platform/diduda/brick.h"
#include "platform/diduda/tcpsocketbrick.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <bitset>
#include <deque>

class QTimer;

// The reader brick of a recorder's live cameras: one connection to the live service, logged in
// with the login its source gives it; the live archive bytes wait (in whole blocks, up to a cap)
// until the parser asks for them; PTZ commands are written once the connection is logged in.
class CVRC3CamReader : public QObject, public CBrick
{
    Q_OBJECT
public:
    static constexpr uint32_t kTag = 0x74536143u; // "CaSt"
    static constexpr size_t kMaxWaitingPtz = 32;

    enum eState : int32_t
    {
        Idle = 0,
        Connecting = 1,
        LoginSent = 2,
        WaitingForUser = 3,
        UserLoginSent = 4,
        Streaming = 5,
    };

    CVRC3CamReader();
    ~CVRC3CamReader() override;

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;

    QString Address() const { return mAddress; }
    QString Login() const { return mLogin; }

signals:
    void sig_setWatchdog(int ms);
    void sig_stopWatchdog();

public slots:
    void OnWatchDog();
    void OnRetry();

private:
    void setWatchdog(int ms); // 0 stops it
    void scheduleRetry(int ms);
    void say(uint32_t msgClass, uint32_t code, const QString& title = {}, const QString& text = {});
    void log(const QString& line) const;
    void login(const cMemBlock& answer);
    void received(std::span<const uint8_t> bytes);
    void onLoginBytes(std::span<const uint8_t> bytes);
    void onRefused();
    void onLive(std::span<const uint8_t> bytes);
    void failed();
    void handOn();
    void ptz(const cMemBlock& block);
    void write(const QByteArray& bytes);

    CTcpSocketBrick mSocket;
    QString mAddress;
    QString mLogin;
    QString mPassword; // the digest; never logged
    eState mState = Idle;
    QByteArray mLoginBuffer;
    cMemBlock mLoginUsed;
    cLiveQueue mData;
    cArchiveFramer mFramer;
    int32_t mPass = 0;
    QTimer* mWatchdog = nullptr;
    QTimer* mRetry = nullptr;
    std::bitset<256> mChannels;
    std::deque<QByteArray> mWaitingPtz; // written once the connection is logged in
    int mRefusals = 0;
    QString mReportedRefusal;
};
