#pragma once

#include "platform/divudezu/hostlist.h"
#include "platform/divudezu/odhost.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>

class QTcpServer;
class QTimer;
class QUdpSocket;

// The discovery service: answers every TCP connection on its address with the current host
// list (u32 byte count, 2960-byte host records) and closes it; takes add-host datagrams on the
// same UDP port; keeps the on-line state of each host by probing it.
class cDivudezu : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = 5049;
        QString listFile;
        int probeIntervalMs = 5000;
        int probeTimeoutMs = 3000;
        QByteArray probeLogin = "guest";
        int maxParallelProbes = 32;
    };

    enum class StartResult
    {
        Started,
        Busy,
        Failed
    };

    explicit cDivudezu(const Options& options, QObject* parent = nullptr);
    ~cDivudezu() override;

    // Binds the TCP and UDP ports; Busy when another service holds either.
    StartResult start(QString* error = nullptr);

    QList<cODHostRecord> records() const;

private:
    struct Host
    {
        cListedHost listed;
        uint8_t state = 0;
        bool probing = false;
    };

    void onConnection();
    void onDatagrams();
    void onTick();
    void reloadList();
    void learn(const QString& address);
    void probe(Host& host);
    Host* find(const QString& address);

    Options mOptions;
    QTcpServer* mServer;
    QUdpSocket* mUdp;
    QTimer* mTicker;
    QList<Host> mHosts;
    QList<cListedHost> mLearned; // added by datagram and not (yet) in the list file
    QDateTime mListStamp;
    qint64 mListSize = -1;
    int mProbesRunning = 0;
};
