#pragma once

#include "platform/diduda/brick.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>

class QTcpSocket;

// Error codes of "oNSe" (TNSErrorCode::error): QAbstractSocket::SocketError values, and these.
inline constexpr uint32_t kNSClosedByRequest = 1000; // "iNSc" closed an open connection
inline constexpr uint32_t kNSBadAddress = 1001;      // no valid port in the address

// One TCP connection of a network reader, connected with the reader both ways. Its messages carry
// the records of "platform/diduda/socketrecords.h". Its connection
// tag is the first four bytes of the configuration's parameter text; it acts only on socket
// messages carrying that tag (a reader's other sockets see the same messages).
//   "iNSo" / "cNSo" (TNSAddress)  connect to "host:port" (an open connection is dropped first)
//   "iNSs" (TNSRawData + bytes)   write the bytes (held until the connection is made)
//   "iNSc"                        close; an open connection is reported closed with "oNSe"
//   "iNSy" (TNSBase)              answered at once with "oNSy"
// It sends "oNSr" with every received piece, in order, and one "oNSe" (TNSErrorCode) when the
// connection fails or the peer closes it. Nothing blocks the brick thread. It consumes every
// notification (it sits in a cycle with its reader).
class DIDUDA_EXPORT CTcpSocketBrick : public CBrick
{
public:
    CTcpSocketBrick();
    ~CTcpSocketBrick() override;

    uint32_t GetTag() const { return mTag; }

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;

private:
    bool handle(const cMemBlock& block);
    void connectTo(const QString& address);
    void write(const unsigned char* bytes, int count);
    void close();
    void forwardReceived(bool all = false);
    uint64_t unreadBytes();
    void reportEnd(uint32_t code);
    void dropSocket();

    QTcpSocket* mSocket = nullptr; // lives in the brick's thread
    QByteArray mPending;           // written while the connection was being made
    uint32_t mTag = 0;
    bool mActive = false; // a connection (or attempt) whose end has not been reported yet

    // Back-pressure: received blocks the reader has not taken up yet, and their bytes. Above the
    // bound the socket is not read; its buffer holds at most kReadBufferBytes.
    static constexpr uint64_t kMaxUnreadBytes = 8u << 20;
    static constexpr qint64 kReadBufferBytes = 1 << 20;
    static constexpr int kRecheckMs = 5;
    std::deque<cMemBlock> mInFlight;
    uint64_t mInFlightBytes = 0;
    bool mRecheck = false;
};
