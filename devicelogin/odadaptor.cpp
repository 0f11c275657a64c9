/*
 * Polls a local service over TCP, where each connection brings one reply that ends when the peer
 * closes. The timer slot connects, activated collects bytes, and disconnected parses them,
 * replaces the host list and emits update if it changed. A refused connection makes error start
 * the service and shorten the wait. addHost goes separately over UDP.
 */
#include "devicelogin/odadaptor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

namespace {
constexpr quint16 kServicePort = 5049;
}

cODAdaptor::Endpoint cODAdaptor::defaultEndpoint()
{
    Endpoint e;
    e.address = QHostAddress(QHostAddress::LocalHost);
    e.port = kServicePort;
    bool ok = false;
    // An unset variable fails to parse and "70000" is out of range; both leave port 5049 without
    // arguments. "5050" sets that port and also passes it to the started program.
    const uint port = qEnvironmentVariable("OSTROVID_DISCOVERY_PORT").toUInt(&ok);
    if (ok && port > 0 && port < 65536 && port != kServicePort) {
        e.port = quint16(port);
        e.arguments = {QStringLiteral("--port"), QString::number(port)};
    }
    e.program = QCoreApplication::applicationDirPath() + QStringLiteral("/divudezu");
    return e;
}

cODAdaptor::cODAdaptor(QObject* parent) : cODAdaptor(defaultEndpoint(), parent) {}

cODAdaptor::cODAdaptor(const Endpoint& endpoint, QObject* parent)
    : QObject(parent), mEndpoint(endpoint), mSocket(new QTcpSocket(this)), mUdp(new QUdpSocket(this)),
      mTimer(new QTimer(this))
{
    connect(mTimer, &QTimer::timeout, this, &cODAdaptor::timeout);
    connect(mSocket, &QTcpSocket::errorOccurred, this, &cODAdaptor::error);
    connect(mSocket, &QTcpSocket::disconnected, this, &cODAdaptor::disconnected);
    connect(mSocket, &QTcpSocket::readyRead, this, &cODAdaptor::activated);
    mTimer->start(kPollMs);
    mUdp->bind(QHostAddress(QHostAddress::LocalHost), 0);
    // Polls at once instead of after 2000 ms; the signals must be connected by now.
    timeout();
}

cODAdaptor::~cODAdaptor()
{
    mTimer->stop();
    // The socket must not call back into a half-destroyed client.
    mSocket->disconnect(this);
    mSocket->abort();
}

void cODAdaptor::timeout()
{
    // Undoes the shorter interval set by error, so it lasts for one wait.
    if (mTimer->interval() != kPollMs)
        mTimer->setInterval(kPollMs);
    mBuffer.clear();
    mOverflow = false;
    // A connection still open from the last tick is given up, and the next tick connects again.
    // Abort may emit disconnected while it runs, so the buffer is emptied first; otherwise half an
    // answer could be parsed as a whole one.
    if (mSocket->state() != QAbstractSocket::UnconnectedState) {
        mSocket->abort();
        mBuffer.clear();
        return;
    }
    mSocket->connectToHost(mEndpoint.address, mEndpoint.port, QIODevice::ReadWrite);
}

void cODAdaptor::activated()
{
    while (mSocket->bytesAvailable() > 0) {
        const QByteArray chunk = mSocket->read(2048);
        if (chunk.isEmpty())
            break;
        // The rest of an oversized answer is still read to drain the socket, but thrown away.
        if (mOverflow)
            continue;
        if (mBuffer.size() + chunk.size() > odreply::kMaxReplySize) {
            // Longer than any answer the service may give: drop it and wait for the next poll.
            mOverflow = true;
            mBuffer.clear();
            continue;
        }
        mBuffer.append(chunk);
    }
}

void cODAdaptor::error(QAbstractSocket::SocketError socketError)
{
    // Only a refusal means that nothing listens. The peer closing the connection is reported as an
    // error too, and it is the normal end of a reply.
    if (socketError != QAbstractSocket::ConnectionRefusedError)
        return;
    startService();
    mTimer->setInterval(kRetryMs);
}

void cODAdaptor::startService()
{
    qint64 pid = 0;
    if (QProcess::startDetached(mEndpoint.program, mEndpoint.arguments, QString(), &pid)) {
        mServicePid = pid;
        emit serviceStarted(pid);
    } else {
        qWarning() << "discovery service could not be started:" << mEndpoint.program;
    }
}

void cODAdaptor::disconnected()
{
    // Bytes may still wait in the socket when it closes.
    activated();
    const bool overflow = mOverflow;
    const QByteArray reply = mBuffer;
    mBuffer.clear();
    mOverflow = false;
    if (overflow)
        return;
    const std::optional<QList<host>> fresh = odreply::parse(reply);
    if (!fresh)
        return;
    // The comparison goes by position, so a new order counts as a change. Different sizes settle
    // it at once, which also keeps the loop from indexing past the end of mHosts.
    bool changed = fresh->size() != mHosts.size();
    for (qsizetype i = 0; !changed && i < fresh->size(); ++i)
        changed = !fresh->at(i).sameListing(mHosts.at(i));
    // Replaced before the signal, because the login dialog's slot calls hostName at once.
    mHosts = *fresh;
    if (changed)
        emit update();
}

QString cODAdaptor::hostName(const QString& address) const
{
    const QByteArray wanted = address.toUtf8();
    for (const host& h : mHosts) {
        if (h.rawAddress() == wanted)
            return h.name();
    }
    return {};
}

bool cODAdaptor::getHost(int index, host& record) const
{
    if (index < 0 || index >= mHosts.size())
        return false;
    record = mHosts.at(index);
    return true;
}

void cODAdaptor::addHost(const QString& host)
{
    mUdp->writeDatagram(odrequest::buildAddHost(host), mEndpoint.address, mEndpoint.port);
}
