/*
 * Runs on Qt events: a TCP connection gets the present host list, a UDP datagram may add a host,
 * and a timer tick rereads the list file and starts probes. All three work on mHosts, which a
 * reload replaces whole, so a probe's result finds its host again by address and not through a
 * kept pointer. mProbesRunning counts the probes of all hosts together and limits both ways of
 * starting one. Nothing is served until start() has bound both ports.
 */
#include "platform/divudezu/service.h"

#include "platform/divudezu/probe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

cDivudezu::cDivudezu(const Options& options, QObject* parent)
    : QObject(parent), mOptions(options), mServer(new QTcpServer(this)), mUdp(new QUdpSocket(this)),
      mTicker(new QTimer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &cDivudezu::onConnection);
    connect(mUdp, &QUdpSocket::readyRead, this, &cDivudezu::onDatagrams);
    connect(mTicker, &QTimer::timeout, this, &cDivudezu::onTick);
}

cDivudezu::~cDivudezu() = default;

cDivudezu::StartResult cDivudezu::start(QString* error)
{
    if (!mServer->listen(mOptions.address, mOptions.port)) {
        if (error)
            *error = mServer->errorString();
        return mServer->serverError() == QAbstractSocket::AddressInUseError ? StartResult::Busy
                                                                            : StartResult::Failed;
    }
    if (!mUdp->bind(mOptions.address, mOptions.port)) {
        if (error)
            *error = mUdp->errorString();
        // Both ports are needed, so a failed UDP bind also gives up the TCP port instead of
        // leaving half a service listening.
        mServer->close();
        return mUdp->error() == QAbstractSocket::AddressInUseError ? StartResult::Busy : StartResult::Failed;
    }
    // The first pass runs at once; otherwise the list would stay empty for a whole interval, 5000
    // ms by default.
    onTick();
    mTicker->start(mOptions.probeIntervalMs);
    return StartResult::Started;
}

QList<cODHostRecord> cDivudezu::records() const
{
    QList<cODHostRecord> out;
    for (const Host& h : mHosts) {
        cODHostRecord r;
        r.setName(h.listed.name);
        r.setType(h.listed.type);
        r.setAddress(h.listed.address);
        r.setState(h.state);
        out.append(r);
    }
    return out;
}

void cDivudezu::onConnection()
{
    while (QTcpSocket* client = mServer->nextPendingConnection()) {
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        client->write(odreply::build(records()));
        // The socket closes only after its pending bytes are written, so the queued reply is still
        // sent; the disconnected signal then deletes the socket.
        client->disconnectFromHost();
    }
}

void cDivudezu::onDatagrams()
{
    while (mUdp->hasPendingDatagrams()) {
        // Qt cuts a datagram to the size asked for. The extra byte lets an overlong one show its
        // wrong length instead of passing as exactly kSize bytes.
        const QNetworkDatagram datagram = mUdp->receiveDatagram(odrequest::kSize + 1);
        const std::optional<QByteArray> text = odrequest::parseAddHost(datagram.data());
        if (!text)
            continue;
        const QByteArray address = text->trimmed();
        if (hostlist::isAcceptableAddress(address))
            learn(QString::fromLatin1(address));
    }
}

cDivudezu::Host* cDivudezu::find(const QString& address)
{
    for (Host& h : mHosts) {
        if (h.listed.address.compare(address, Qt::CaseInsensitive) == 0)
            return &h;
    }
    return nullptr;
}

// A learned host is written to the end of the list file, so that it is known after a restart.
void cDivudezu::learn(const QString& address)
{
    if (find(address) || mHosts.size() >= hostlist::kMaxHosts)
        return;
    bool written = false;
    if (!mOptions.listFile.isEmpty()) {
        QDir().mkpath(QFileInfo(mOptions.listFile).absolutePath());
        QFile file(mOptions.listFile);
        if (file.open(QIODevice::ReadWrite)) {
            // Keep the last line of a hand-edited file apart from the new one.
            const qint64 size = file.size();
            QByteArray prefix;
            if (size > 0 && file.seek(size - 1) && file.read(1) != "\n")
                prefix = "\n";
            file.seek(size);
            written = file.write(prefix + hostlist::line(address)) > 0;
        }
    }
    cListedHost listed;
    listed.address = address;
    // Only a host that did not reach the file is kept here; a written one comes back through the
    // file, whose changed size makes the next tick reload it.
    if (!written)
        mLearned.append(listed);
    Host host;
    host.listed = listed;
    mHosts.append(host);
    probe(mHosts.last());
}

void cDivudezu::reloadList()
{
    const QFileInfo info(mOptions.listFile);
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    // A missing file counts as an invalid stamp and size -1, the same as the starting values, so
    // without a file nothing is rebuilt and learned hosts stay in mHosts. The size is compared
    // too, since an append can fall within the resolution of the time stamp.
    if (stamp == mListStamp && size == mListSize)
        return;
    mListStamp = stamp;
    mListSize = size;

    QList<cListedHost> listed;
    QFile file(mOptions.listFile);
    // The list is small; a file larger than any list is read only in its first megabyte.
    if (file.open(QIODevice::ReadOnly))
        listed = hostlist::parse(file.read(1 << 20));
    for (const cListedHost& extra : std::as_const(mLearned)) {
        const bool known = std::any_of(listed.begin(), listed.end(), [&extra](const cListedHost& l) {
            return l.address.compare(extra.address, Qt::CaseInsensitive) == 0;
        });
        if (!known && listed.size() < hostlist::kMaxHosts)
            listed.append(extra);
    }

    QList<Host> next;
    for (const cListedHost& l : std::as_const(listed)) {
        Host h;
        h.listed = l;
        // State and flag carry over by address; without the flag, a host whose probe is under way
        // would get a second one in this same tick.
        if (const Host* old = find(l.address)) {
            h.state = old->state;
            h.probing = old->probing;
        }
        next.append(h);
    }
    mHosts = next;
}

void cDivudezu::onTick()
{
    reloadList();
    for (Host& h : mHosts) {
        // With 40 hosts, no probe running and the default limit of 32, this tick starts 32 probes
        // and leaves the other 8.
        if (mProbesRunning >= mOptions.maxParallelProbes)
            break;
        if (!h.probing)
            probe(h);
    }
}

void cDivudezu::probe(Host& host)
{
    // learn() comes here without checking the limit; a host turned away keeps its state until a
    // tick has room for it.
    if (mProbesRunning >= mOptions.maxParallelProbes)
        return;
    static const QByteArray emptyDigest =
        QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md5).toHex();
    auto* p = new cRecorderProbe(host.listed.address, mOptions.probeLogin, emptyDigest,
                                 mOptions.probeTimeoutMs, this);
    const QString address = host.listed.address;
    host.probing = true;
    ++mProbesRunning;
    connect(p, &cRecorderProbe::finished, this, [this, address](int result) {
        // Counted down before the lookup, because the place is free again even when the host is
        // gone.
        --mProbesRunning;
        // The host may have left the list while it was probed.
        if (Host* h = find(address)) {
            h->probing = false;
            h->state = uint8_t(result);
        }
    });
    p->start();
}
