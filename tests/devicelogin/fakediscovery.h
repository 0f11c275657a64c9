#pragma once

#include "tests/support/testenv.h"
#include "devicelogin/odadaptor.h"

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>
#include <QUdpSocket>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace devicelogintest {

// A loopback port that is free for both TCP and UDP at the moment of asking.
inline quint16 freeLoopbackPort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = probe.serverPort();
        QUdpSocket udp;
        if (udp.bind(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

// Stands in for the discovery service: every connection gets `reply` and is closed.
class cFakeDiscovery : public QObject
{
public:
    explicit cFakeDiscovery(quint16 port = 0)
    {
        mServer.listen(QHostAddress::LocalHost, port);
        QObject::connect(&mServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = mServer.nextPendingConnection()) {
                ++served;
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                s->write(reply);
                s->disconnectFromHost();
            }
        });
    }
    quint16 port() const { return mServer.serverPort(); }
    cODAdaptor::Endpoint endpoint() const
    {
        cODAdaptor::Endpoint e;
        e.address = QHostAddress(QHostAddress::LocalHost);
        e.port = port();
        e.program = QStringLiteral("/nonexistent/divudezu");
        return e;
    }

    QByteArray reply;
    int served = 0;

private:
    QTcpServer mServer;
};

inline cODHostRecord makeHost(const QString& name, const QString& address, uint8_t state = 1)
{
    cODHostRecord h;
    h.setName(name);
    h.setAddress(address);
    h.setType("type:Karn,ver:32");
    h.setState(state);
    return h;
}

// Waits until `served` holds and the client's connection is over (its answer handled).
template <class Served> bool waitIdle(cODAdaptor& client, Served served)
{
    QTcpSocket* socket = client.findChild<QTcpSocket*>();
    return QTest::qWaitFor([&] { return served() && socket->state() == QAbstractSocket::UnconnectedState; },
                           ovtest::kPatienceMs);
}

// Stops the client's own poll timer, so that only the test's polls run: a timer poll that came
// while an answer was still being read (a slow machine, a long answer) would abort it.
inline void stopOwnPolls(cODAdaptor& client)
{
    if (auto* timer = client.findChild<QTimer*>())
        timer->stop();
}

// Runs one poll of the client against whatever the service now serves and waits until the
// service has closed the connection and the client has looked at the answer.
inline bool pollOnce(cODAdaptor& client, cFakeDiscovery& service)
{
    stopOwnPolls(client);
    const int before = service.served;
    client.timeout();
    return waitIdle(client, [&] { return service.served > before; });
}

} // namespace devicelogintest
