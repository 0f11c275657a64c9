/*
 * Carries one tagged TCP connection between message blocks and a Qt socket. Control and data
 * blocks both pass through handle(), which drops foreign kinds and tags and then connects, writes,
 * closes or answers a sync. Socket signals lead back out: received bytes become blocks in
 * forwardReceived(), and an error or disconnect becomes one end message in reportEnd(). mActive
 * ties these together: it is set when a connection is requested and cleared when its end is
 * reported or suppressed, so late signals stay silent.
 */
#include "platform/diduda/tcpsocketbrick.h"

#include "platform/diduda/commandblock.h"
#include "platform/diduda/structblock.h"
#include "platform/diduda/socketrecords.h"
#include "platform/diduda/fourcc.h"

#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Bytes of one received block at most; more waiting go out in further blocks.
constexpr qint64 kMaxReceivedBlock = 4 << 20;

uint32_t tagOf(const cMemBlock& block)
{
    uint32_t tag = 0;
    // A block too short for a tag yields 0, which could equal a real tag, so handle() checks the
    // size as well.
    if (block.GetSize() >= sizeof tag)
        std::memcpy(&tag, block.GetData(), sizeof tag);
    return tag;
}

} // namespace

CTcpSocketBrick::CTcpSocketBrick() = default;

CTcpSocketBrick::~CTcpSocketBrick()
{
    dropSocket();
}

void CTcpSocketBrick::dropSocket()
{
    if (!mSocket)
        return;
    // Must come first: abort() can emit disconnected, whose handler would call back into a brick
    // that is being destroyed.
    QObject::disconnect(mSocket, nullptr, nullptr, nullptr);
    if (mSocket->thread() == QThread::currentThread()) {
        mSocket->abort();
        delete mSocket;
    } else {
        // A QObject may not be deleted directly from a thread other than its own, so its own event
        // loop does it.
        mSocket->deleteLater();
    }
    mSocket = nullptr;
}

void CTcpSocketBrick::onCreate(const TBrickConfig& config)
{
    std::memcpy(&mTag, config.param, sizeof mTag);
}

bool CTcpSocketBrick::onCtrl(const cMemBlock& block)
{
    return handle(block);
}
bool CTcpSocketBrick::onData(const cMemBlock& block)
{
    return handle(block);
}
bool CTcpSocketBrick::onNotify(const cMemBlock&)
{
    return true;
}

bool CTcpSocketBrick::handle(const cMemBlock& block)
{
    const uint32_t type = block.GetType();
    if (type != nskind::kOpen && type != nskind::kConnect && type != nskind::kSend && type != nskind::kClose &&
        type != nskind::kSync)
        return false;
    if (block.GetSize() < sizeof(uint32_t) || tagOf(block) != mTag)
        return false;
    switch (type) {
    case nskind::kOpen:
    case nskind::kConnect:
        if (block.GetSize() < sizeof(TNSAddress))
            return false;
        connectTo(static_cast<const TNSAddress*>(block.GetData())->address);
        return true;
    case nskind::kSend: {
        const cSocketSend data(block);
        if (data.GetExtraSize() > 0)
            write(data.GetExtra(), data.GetExtraSize());
        return true;
    }
    case nskind::kClose:
        close();
        return true;
    default: { // "iNSy"
        TNSBase answer;
        answer.tag = mTag;
        SendData(cSocketSynced(&answer));
        return true;
    }
    }
}

void CTcpSocketBrick::connectTo(const QString& address)
{
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    // The last colon splits host and port: "cam:8080" gives colon 3, port 8080 and host "cam". A
    // colon at position 0 means an empty host and leaves portOk false.
    const uint port = colon > 0 ? address.mid(colon + 1).toUInt(&portOk) : 0;
    if (mSocket && mSocket->state() != QAbstractSocket::UnconnectedState) {
        mActive = false; // replaced by the new connection, not reported
        mSocket->abort();
    }
    mPending.clear();
    // Set before the address check, since reportEnd() sends nothing while inactive and the bad
    // address would go unreported.
    mActive = true;
    if (!portOk || port == 0 || port > 65535) {
        reportEnd(kNSBadAddress);
        return;
    }
    if (!mSocket) {
        mSocket = new QTcpSocket;
        mSocket->setReadBufferSize(kReadBufferBytes);
        // Sends made while connecting were queued by write(); they leave here in order, and the
        // exchange empties the queue so they go out once.
        QObject::connect(mSocket, &QTcpSocket::connected, mSocket, [this] {
            if (!mPending.isEmpty())
                mSocket->write(std::exchange(mPending, QByteArray()));
        });
        QObject::connect(mSocket, &QTcpSocket::readyRead, mSocket, [this] { forwardReceived(); });
        QObject::connect(mSocket, &QTcpSocket::errorOccurred, mSocket,
                         [this](QAbstractSocket::SocketError e) { reportEnd(uint32_t(e)); });
        // A remote close raises errorOccurred and then disconnected; the first report clears
        // mActive, so the second is ignored.
        QObject::connect(mSocket, &QTcpSocket::disconnected, mSocket,
                         [this] { reportEnd(uint32_t(QAbstractSocket::RemoteHostClosedError)); });
    }
    mSocket->connectToHost(address.left(colon), quint16(port));
}

void CTcpSocketBrick::write(const unsigned char* bytes, int count)
{
    // Bytes sent after the connection has ended are dropped, not queued for a later one.
    if (!mSocket || !mActive)
        return;
    if (mSocket->state() == QAbstractSocket::ConnectedState)
        mSocket->write(reinterpret_cast<const char*>(bytes), count);
    else
        mPending.append(reinterpret_cast<const char*>(bytes), count);
}

void CTcpSocketBrick::close()
{
    mPending.clear();
    const bool wasActive = mActive;
    // Cleared before abort(), whose disconnected signal would otherwise report a remote close
    // ahead of the requested one.
    mActive = false;
    if (mSocket)
        mSocket->abort();
    if (wasActive) {
        TNSErrorCode end;
        end.tag = mTag;
        end.error = kNSClosedByRequest;
        SendData(cSocketEnd(&end));
    }
}

// Bytes sent to the reader and not yet taken up by it: a block is taken up once the reader holds
// it no longer, and only this brick's reference is left.
uint64_t CTcpSocketBrick::unreadBytes()
{
    // Blocks are checked from the oldest on, and the loop stops at the first still held; later
    // blocks count as unread until it is let go.
    while (!mInFlight.empty() && mInFlight.front().GetNode()->mRefs.load(std::memory_order_acquire) <= 1) {
        mInFlightBytes -= mInFlight.front().GetSize();
        mInFlight.pop_front();
    }
    return mInFlightBytes;
}

// Moves waiting bytes into blocks until the socket is empty. With all set, the limit on unread
// bytes is skipped, which reportEnd() needs because no later pass will follow.
void CTcpSocketBrick::forwardReceived(bool all)
{
    if (!mSocket || !mActive)
        return;
    // While the reader lags behind, nothing more is read: the socket's own buffer fills, and then
    // the peer is held back by the connection itself. A short timer looks again.
    if (!all && unreadBytes() > kMaxUnreadBytes) {
        // One timer at a time, however many readyRead signals arrive while waiting. With mSocket
        // as its context, it does not fire once the socket is destroyed.
        if (!mRecheck) {
            mRecheck = true;
            QTimer::singleShot(kRecheckMs, mSocket, [this] {
                mRecheck = false;
                forwardReceived();
            });
        }
        return;
    }
    // Received bytes go from the socket's buffer straight into the outgoing blocks.
    for (;;) {
        // Caps each block: 10 MiB waiting would leave as blocks of 4, 4 and 2 MiB.
        const qint64 available = std::min<qint64>(mSocket->bytesAvailable(), kMaxReceivedBlock);
        if (available <= 0)
            return;
        TNSRawData head;
        head.tag = mTag;
        cSocketReceived block = cSocketReceived::WithTail(head, uint32_t(available), 0);
        const qint64 got = mSocket->read(reinterpret_cast<char*>(block.GetWritableExtra()), available);
        if (got <= 0)
            return;
        // A node's size is fixed when it is made, so a short read is copied into a new block of
        // the exact length.
        if (got < available)
            block = cSocketReceived(head, block.GetExtra(), uint32_t(got));
        // This copy holds the extra reference that unreadBytes() compares against. The size added
        // includes the 4-byte tag, so 1000 received bytes count as 1004, and the same figure is
        // subtracted later.
        mInFlight.push_back(block);
        mInFlightBytes += block.GetSize();
        SendData(block);
    }
}

void CTcpSocketBrick::reportEnd(uint32_t code)
{
    if (!mActive)
        return;
    // Has to run while mActive is still true, as forwardReceived() returns at once otherwise.
    forwardReceived(true); // everything that arrived goes out before the end
    mActive = false;
    mPending.clear();
    TNSErrorCode end;
    end.tag = mTag;
    end.error = code;
    SendData(cSocketEnd(&end));
}
