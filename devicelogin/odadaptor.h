#pragma once

#include "platform/divudezu/odhost.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

class QTcpSocket;
class QTimer;
class QUdpSocket;

// Client of the local discovery service: polls it every 2000 ms, keeps the last host list it
// served, emits update() when that list changed, and starts the service from the program folder
// when nothing listens. Lives in the thread that runs its event loop (the GUI thread).
class cODAdaptor : public QObject
{
    Q_OBJECT
public:
    using host = cODHostRecord;

    // Where the service listens and how it is started. The default is 127.0.0.1:5049 and the
    // program "divudezu" in the program folder; the environment variable
    // OSTROVID_DISCOVERY_PORT moves the port (tests run their own service on a port of their own).
    struct Endpoint
    {
        QHostAddress address;
        quint16 port = 0;
        QString program;
        QStringList arguments;
    };
    static Endpoint defaultEndpoint();

    explicit cODAdaptor(QObject* parent = nullptr);
    explicit cODAdaptor(const Endpoint& endpoint, QObject* parent = nullptr);
    ~cODAdaptor() override;

    // Name of the first host whose address equals the text; empty when none does.
    QString hostName(const QString& address) const;
    const QList<host>& hosts() const { return mHosts; }
    // Copies record `index` of the current list; false (record untouched) past its end.
    bool getHost(int index, host& record) const;
    // Asks the service to take a host into its list (one datagram, not answered).
    void addHost(const QString& host);

    // Process id of the service this client last started, 0 when it started none.
    qint64 servicePid() const { return mServicePid; }
    const Endpoint& endpoint() const { return mEndpoint; }

signals:
    void update();
    // The service program was started (it may exit at once when another instance serves).
    void serviceStarted(qint64 pid);

public slots:
    void timeout();
    void activated();
    void error(QAbstractSocket::SocketError socketError);
    void disconnected();

private:
    static constexpr int kPollMs = 2000;
    static constexpr int kRetryMs = 1000;

    void startService();

    Endpoint mEndpoint;
    QList<host> mHosts;
    QTcpSocket* mSocket = nullptr;
    QUdpSocket* mUdp = nullptr;
    QTimer* mTimer = nullptr;
    QByteArray mBuffer;
    bool mOverflow = false;
    qint64 mServicePid = 0;
};
