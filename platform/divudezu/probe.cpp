/*
 * Makes one login attempt at a recorder to learn whether it answers. Once connected it sends the
 * login, then collects received bytes until they decide the result. Each outcome, including a
 * timeout or a socket error, ends in finish(), which reports once and schedules the object's
 * deletion, so a probe serves for a single start.
 */
#include "platform/divudezu/probe.h"

#include "platform/divudezu/hostlist.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
// The archive service; any selector answers the login the same way.
constexpr char kSelector = 2;
// The number is the length of the second line with its line end: 16 here and 19 in the refusal.
const QByteArray kAccepted = QByteArrayLiteral("LENGTH=16\r\nKARN_ANSWER=OK\r\n");
const QByteArray kRefused = QByteArrayLiteral("LENGTH=19\r\nKARN_ANSWER=ERROR\r\n");
} // namespace

cRecorderProbe::cRecorderProbe(const QString& address, const QByteArray& login, const QByteArray& digest,
                               int timeoutMs, QObject* parent)
    : QObject(parent), mAddress(address), mSocket(new QTcpSocket(this)), mTimer(new QTimer(this))
{
    mLoginText = QByteArrayLiteral("LOGIN=") + login + QByteArrayLiteral("\r\nPASS=") + digest +
                 QByteArrayLiteral("\r\n");
    mTimer->setSingleShot(true);
    mTimer->setInterval(timeoutMs);
    connect(mTimer, &QTimer::timeout, this, [this] { finish(NoAnswer); });
    connect(mSocket, &QTcpSocket::connected, this, &cRecorderProbe::onConnected);
    connect(mSocket, &QTcpSocket::readyRead, this, &cRecorderProbe::onReadyRead);
    connect(mSocket, &QTcpSocket::errorOccurred, this, [this] { finish(NoAnswer); });
    connect(mSocket, &QTcpSocket::disconnected, this, [this] { finish(NoAnswer); });
}

void cRecorderProbe::start()
{
    const auto target = hostlist::target(mAddress);
    if (!target) {
        // Reported from the event loop, so this result is not emitted before start() returns.
        QTimer::singleShot(0, this, [this] { finish(NoAnswer); });
        return;
    }
    // Started before connecting, so the limit covers both the connection and the answer.
    mTimer->start();
    mSocket->connectToHost(target->host, target->port);
}

void cRecorderProbe::onConnected()
{
    mSocket->write(QByteArray(1, kSelector) + mLoginText);
}

void cRecorderProbe::onReadyRead()
{
    // The answer is at most 30 bytes; nothing more is kept.
    mAnswer.append(mSocket->read(qMax<qint64>(0, 64 - mAnswer.size())));
    // The answer may come in pieces: after "LENG" nothing is decided and the probe waits for more.
    if (mAnswer.startsWith(kAccepted))
        finish(Accepted);
    else if (mAnswer.startsWith(kRefused))
        finish(Refused);
    else if (mAnswer.size() >= kRefused.size() || (mAnswer.size() > 6 && !mAnswer.startsWith("LENGTH=")))
        finish(NoAnswer);
}

void cRecorderProbe::finish(Result result)
{
    if (mDone)
        return;
    mDone = true;
    mTimer->stop();
    mSocket->disconnect(this);
    mSocket->abort();
    emit finished(result);
    // Deletion is deferred because this can run inside a signal of the socket or the timer, both
    // children of this object.
    deleteLater();
}
