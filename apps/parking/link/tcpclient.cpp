/*
 * Holds the shared state of a link thread: other threads set the host or request a stop, and the
 * run learns of it through stopRequested, takeReconnect and pauseFor. The socket belongs to the
 * link thread, and its signals arrive by direct connection inside its own calls. connected() and
 * disconnected() take mLock, which is not recursive, so the lock must not be held across a socket
 * call that can emit them.
 */
#include "apps/parking/link/tcpclient.h"

#include "apps/parking/link/parkingevents.h"

#include <QCoreApplication>
#include <QTcpSocket>

TcpClient::TcpClient(QObject* parent) : QThread(parent) {}

TcpClient::~TcpClient()
{
    finish();
}

void TcpClient::finish()
{
    stop();
    wait();
}

void TcpClient::setHost(const QString& address)
{
    QMutexLocker locker(&mLock);
    mHost = address;
    // An empty address also requests a reconnect but leaves a pending stop in force.
    mReconnect = true;
    if (!address.isEmpty())
        mStop = false;
    mWake.wakeAll();
}

QString TcpClient::host() const
{
    QMutexLocker locker(&mLock);
    return mHost;
}

bool TcpClient::isConnected() const
{
    QMutexLocker locker(&mLock);
    return mConnected;
}

void TcpClient::stop()
{
    QMutexLocker locker(&mLock);
    mStop = true;
    mWake.wakeAll();
}

void TcpClient::connected()
{
    QMutexLocker locker(&mLock);
    mConnected = true;
}

void TcpClient::disconnected()
{
    if (mMuted)
        return;
    const int state = mSocket ? int(mSocket->state()) : 0;
    const QString text = mSocket ? mSocket->errorString() : QString();
    if (QObject* receiver = parent())
        QCoreApplication::postEvent(receiver, new PipeEvent(state, text, -1));
    QMutexLocker locker(&mLock);
    mConnected = false;
}

bool TcpClient::stopRequested() const
{
    QMutexLocker locker(&mLock);
    return mStop;
}

bool TcpClient::reconnectRequested() const
{
    QMutexLocker locker(&mLock);
    return mReconnect;
}

bool TcpClient::takeReconnect()
{
    QMutexLocker locker(&mLock);
    const bool was = mReconnect;
    mReconnect = false;
    return was;
}

void TcpClient::requestReconnect()
{
    QMutexLocker locker(&mLock);
    mReconnect = true;
}

bool TcpClient::pauseFor(int ms)
{
    QMutexLocker locker(&mLock);
    if (!mStop && !mReconnect && ms > 0)
        mWake.wait(&mLock, QDeadlineTimer(ms));
    // Reports the flags rather than the wait's result, and leaves mReconnect set for takeReconnect
    // to clear.
    return mStop || mReconnect;
}

void TcpClient::makeSocket()
{
    dropSocket();
    mSocket = std::make_unique<QTcpSocket>();
    // The socket lives in the link thread, which runs no event loop: its notifications are
    // handled right there, where its state may be read.
    connect(mSocket.get(), &QTcpSocket::connected, this, &TcpClient::connected, Qt::DirectConnection);
    connect(mSocket.get(), &QTcpSocket::disconnected, this, &TcpClient::disconnected, Qt::DirectConnection);
}

void TcpClient::dropSocket()
{
    if (!mSocket)
        return;
    // Destroying a connected socket emits disconnected(); cutting the connection first keeps that
    // from posting an event.
    mSocket->disconnect(this);
    mSocket.reset();
    QMutexLocker locker(&mLock);
    mConnected = false;
}

void TcpClient::abortQuietly()
{
    // abort() emits disconnected() synchronously, and the mute makes that slot return before it
    // posts. A socket must exist here.
    mMuted = true;
    if (mSocket->state() != QAbstractSocket::UnconnectedState)
        mSocket->abort();
    mMuted = false;
    QMutexLocker locker(&mLock);
    mConnected = false;
}
