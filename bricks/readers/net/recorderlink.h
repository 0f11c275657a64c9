#pragma once

#include "platform/diduda/brick.h"
#include "platform/diduda/memblock.h"
#include "platform/diduda/tcpsocketbrick.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <span>

class cRecorderLink;

// The login a reader was configured with, shared by all its links. A refused login is reported
// to the source (so that the user can be asked for another) once per reader, not once per link.
struct cRecorderLogin
{
    QString login;
    QString password; // the digest; never logged
    QString reported; // the login whose refusal was reported last ("login\ndigest")

    // The second parameter text "login:digest" of a reader's configuration.
    static cRecorderLogin fromConfig(const TBrickConfig& config);
};

// A reader brick with recorder links: it takes over once a link is logged in, refused or broken.
class cRecorderLinkOwner : public CBrick
{
    friend class cRecorderLink;

    // The login was accepted; `rest` are the bytes that came after the answer in the same piece.
    virtual void linkLoggedIn(cRecorderLink& link, std::span<const uint8_t> rest) = 0;
    // Bytes received while logged in.
    virtual void linkBytes(cRecorderLink& link, std::span<const uint8_t> bytes) = 0;
    // The login was refused: the next attempt is to come after `waitMs` (unscaled).
    virtual void linkRefused(cRecorderLink& link, int waitMs) = 0;
    // The link closed its connection because the recorder broke the protocol; a new attempt
    // follows its watchdog.
    virtual void linkFailed(cRecorderLink& link) = 0;
};

// One connection of a reader to a recorder: the socket brick it owns, the selector byte and login
// exchange, the connection's state, refused logins and the watchdog timer. All of it runs in the
// reader's thread.
class cRecorderLink
{
public:
    enum eState : int32_t
    {
        Idle = 0,
        Connecting = 1, // the login was asked from the source
        LoginSent = 2,
        WaitingForUser = 3, // a refused login was reported; the user's login is awaited
        UserLoginSent = 4,
        LoggedIn = 5,
    };

    // What the reader's side of the exchange fixes.
    struct TStyle
    {
        const char* name; // in log lines
        uint32_t tag;     // the word of every socket message of this connection
        uint8_t selector;
        int32_t level; // of the login requests
        // The live reader has its socket connect with "cNSo" upstream; the archive reader sends
        // "iNSy" (so that an end report of a replaced connection is known as old) and "iNSo".
        bool openUpstream;
        // The watchdog while the written login is answered; 0 keeps the connecting one running.
        int loginAnswerMs;
    };

    cRecorderLink(cRecorderLinkOwner& owner, const TStyle& style, cRecorderLogin& login);
    ~cRecorderLink();
    cRecorderLink(const cRecorderLink&) = delete;
    cRecorderLink& operator=(const cRecorderLink&) = delete;

    // Creates the socket brick with the reader's configuration (its parameter text headed by the
    // tag), connects it with the reader both ways and takes the address from the parameter text.
    void create(const TBrickConfig& config);

    // The watchdog timer, made at its first use in the reader's thread: its time-out reaches
    // `timeout` as a queued call, and the reader's `start` and `stop` signals drive it.
    template <class R>
    void wireWatchdog(R* reader, void (R::*timeout)(), void (R::*start)(int), void (R::*stop)(), bool repeating)
    {
        mOwnerObject = reader;
        mMakeWatchdog = [this, reader, timeout, start, stop, repeating] {
            mWatchdog = new QTimer; // no parent: released by releaseWatchdog in this thread
            mWatchdog->setSingleShot(!repeating);
            QObject::connect(mWatchdog, &QTimer::timeout, reader, timeout, Qt::QueuedConnection);
            QObject::connect(reader, start, mWatchdog, qOverload<int>(&QTimer::start));
            QObject::connect(reader, stop, mWatchdog, &QTimer::stop);
        };
        mStartWatchdog = [reader, start](int ms) { emit(reader->*start)(ms); };
        mStopWatchdog = [reader, stop] { emit(reader->*stop)(); };
    }
    // Starts the watchdog with `ms` (unscaled); 0 stops it.
    void watchdog(int ms);
    QTimer* watchdogTimer() const { return mWatchdog; }
    // Disconnects the watchdog from the reader and releases it.
    void releaseWatchdog();

    // A new connection: the socket connects, the login is asked from the source.
    void open();
    // A login answer ("AnRd") of the source.
    void onLoginAnswer(const cMemBlock& block);
    // A received piece ("oNSr").
    void onReceived(std::span<const uint8_t> bytes);
    // The socket's acknowledgement of "iNSy".
    void onSynced();
    // Whether the socket's end report ("oNSe") is news: not when the link closed the connection
    // itself for a broken protocol, nor when it belongs to a connection already replaced.
    bool endIsNews();
    // Closes the connection because the recorder broke the protocol; a new one follows the
    // failure wait.
    void fail(const QString& why);
    // Closes the connection for the reader; its end report follows as news.
    void close();
    void setIdle() { mState = Idle; }

    void write(const QByteArray& bytes);
    void say(uint32_t msgClass, uint32_t code, const QString& title = {}, const QString& text = {});
    void log(const QString& line) const;

    eState state() const { return mState; }
    uint32_t tag() const { return mStyle.tag; }
    const QString& address() const { return mAddress; }
    void setAddress(const QString& address) { mAddress = address; }

private:
    void writeLogin(const cMemBlock& answer, bool withSelector);
    void onLoginBytes(std::span<const uint8_t> bytes);
    void onLoggedIn();
    void onRefused();
    void sendData(const cMemBlock& block);
    void sendCmd(const cMemBlock& block);

    cRecorderLinkOwner& mOwner;
    const TStyle mStyle;
    cRecorderLogin& mLogin;
    CTcpSocketBrick mSocket;
    QString mAddress;
    eState mState = Idle;
    QByteArray mLoginBuffer;
    cMemBlock mLoginUsed; // the last "AnRd" written
    cMemBlock mUserLogin; // the user's login that came while it could not be used yet
    int mRefusals = 0;    // refused logins in a row
    bool mQuietClose = false; // closed by the link itself; the socket's end report is no news
    int mSyncs = 0;           // "iNSy" sent and not answered yet: an end report before the answer is old

    QObject* mOwnerObject = nullptr;
    QTimer* mWatchdog = nullptr;
    std::function<void()> mMakeWatchdog;
    std::function<void(int)> mStartWatchdog;
    std::function<void()> mStopWatchdog;
};
