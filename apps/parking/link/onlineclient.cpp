/*
 * Runs the link to one recorder in its own thread. run() reads the device identifier, then loops:
 * connect when needed, wait for a full record, and hand it to handleRecord(), which fetches the
 * photo and posts the result to the parent. A photo that fails to arrive gets a worker thread of
 * its own, listed in mRetries and collected by onLoaderFinished() in the client's thread. The list
 * and the slot are shared between threads under mLock.
 */
#include "apps/parking/link/onlineclient.h"

#include "apps/parking/link/deviceid.h"
#include "apps/parking/link/getfile.h"
#include "apps/parking/link/linktiming.h"
#include "apps/parking/link/onlinepictureloader.h"
#include "apps/parking/link/parkingcommand.h"
#include "apps/parking/link/parkingevents.h"
#include "apps/parking/link/stopsignal.h"
#include "apps/parking/records/onlinerecord.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/settings/parkingsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpSocket>

namespace {

constexpr int kWaitStepMs = 10;
// 100 waits of at most 10 ms each: a keep-alive goes out about once a second on a quiet link,
// sooner when data ends the waits early.
constexpr int kKeepAliveWaits = 100;

int parkingPort()
{
    Settings* s = Settings::instance();
    return s ? s->parkingPort() : 3333;
}

QString photoFolder()
{
    Settings* s = Settings::instance();
    const QString base = s ? s->onLineTempDirectory() : QDir::tempPath();
    return base + QDir::separator() + QLatin1String(parkingfiles::kPhotoFolder);
}

} // namespace

OnlineClient::OnlineClient(QObject* parent) : TcpClient(parent), mRetryStop(std::make_shared<StopSignal>()) {}

OnlineClient::~OnlineClient()
{
    // The run ends first, so no new retry can join the list while the retries are being stopped.
    finish();
    mRetryStop->raise();
    std::vector<Retry> retries;
    {
        QMutexLocker locker(&mLock);
        // Taken out under the lock but waited for without it, so a slow worker doesn't keep the
        // lock held.
        retries.swap(mRetries);
    }
    for (Retry& r : retries) {
        r.worker->wait();
        // These results will not be posted, so they are freed here; deleting null does nothing.
        delete r.worker->result();
    }
}

void OnlineClient::setSlot(int slot)
{
    QMutexLocker locker(&mLock);
    mSlot = slot;
}

int OnlineClient::slot() const
{
    QMutexLocker locker(&mLock);
    return mSlot;
}

int OnlineClient::pendingLoaders() const
{
    QMutexLocker locker(&mLock);
    return int(mRetries.size());
}

void OnlineClient::post(QEvent* event)
{
    // postEvent() takes ownership of the event; without a parent to receive it, it must be freed
    // here.
    if (QObject* receiver = parent())
        QCoreApplication::postEvent(receiver, event);
    else
        delete event;
}

void OnlineClient::run()
{
    // Read once, so a later setSlot() shows in the link's events only after the next start of
    // run().
    const int slot = this->slot();
    const LinkTiming timing = linkTiming();
    DeviceIdRetry retry;
    retry.totalMs = timing.deviceIdTotalMs;
    retry.pauseMs = timing.deviceIdPauseMs;
    retry.giveUp = [this] { return stopRequested(); };
    retry.pause = [this](int ms) { pauseFor(ms); };
    const QString deviceId = readDeviceId(host(), tr("Not defined"), retry);
    QDir().mkpath(photoFolder());

    makeSocket();
    int keepAlive = 0;
    int backoff = 0;
    bool firstAttempt = true;
    while (!stopRequested()) {
        const bool reconnect = takeReconnect();
        if (reconnect || socket()->state() == QAbstractSocket::UnconnectedState) {
            // A recorder that refuses, cannot be reached or drops every connection before it
            // works is asked again later and later; a link that worked reconnects at once.
            if (reconnect || mHealthy) {
                backoff = 0;
            } else if (!firstAttempt) {
                // With the defaults the pauses run 250, 500, 1000, 2000, 4000 and 8000 ms, then
                // stay at 8000.
                backoff = backoff == 0 ? timing.reconnectFirstMs : qMin(backoff * 2, timing.reconnectMaxMs);
                // Only a stop leaves the loop here; a pause cut short for another reason goes on
                // to connect.
                if (pauseFor(backoff) && stopRequested())
                    break;
            }
            firstAttempt = false;
            // The new connection has to prove itself by a keep-alive or a record before a loss is
            // answered without a pause.
            mHealthy = false;
            keepAlive = 0;
            if (!connectLink(slot, timing.connectTimeoutMs))
                continue;
        }
        if (!waitRecord(slot, keepAlive)) {
            // The request is left standing for takeReconnect() at the top of the loop, which then
            // connects without a pause.
            if (reconnectRequested())
                continue;
            if (stopRequested())
                break;
            // A record cut short by a lost connection is dropped; the link connects again.
            abortQuietly();
            continue;
        }
        const QByteArray bytes = socket()->read(OnLineRecord::kSize);
        const auto record = OnLineRecord::fromBytes(bytes);
        // Records follow each other at a fixed size with no separator, so after a bad one the
        // connection is started afresh.
        if (!record) {
            abortQuietly();
            continue;
        }
        mHealthy = true;
        // The photo is fetched in this thread, so further records wait in the socket until it is
        // done.
        handleRecord(*record, slot, deviceId);
    }
    if (socket()->state() != QAbstractSocket::UnconnectedState) {
        socket()->disconnectFromHost();
        if (socket()->state() != QAbstractSocket::UnconnectedState)
            socket()->waitForDisconnected(1000);
    }
    dropSocket();
}

bool OnlineClient::connectLink(int slot, int timeoutMs)
{
    abortQuietly();
    socket()->connectToHost(host(), quint16(parkingPort()), QIODevice::ReadWrite);
    const bool ok = socket()->waitForConnected(timeoutMs);
    // Posted for success and failure alike, so the parent sees each outcome with its state and
    // error text.
    post(new PipeEvent(int(socket()->state()), socket()->errorString(), slot));
    return ok;
}

bool OnlineClient::waitRecord(int slot, int& keepAlive)
{
    QTcpSocket* s = socket();
    while (s->bytesAvailable() < OnLineRecord::kSize) {
        if (s->state() != QAbstractSocket::ConnectedState || stopRequested())
            return false;
        s->waitForReadyRead(kWaitStepMs);
        // The caller keeps this count across records, so a steady flow of them doesn't put off the
        // keep-alive.
        if (++keepAlive < kKeepAliveWaits)
            continue;
        keepAlive = 0;
        bool ok =
            s->state() == QAbstractSocket::ConnectedState && s->write(&parkingcommand::kKeepAlive, 1) == 1;
        if (ok) {
            // write() only fills the buffer; a broken connection may show in the state only after
            // the flush.
            s->flush();
            ok = s->state() == QAbstractSocket::ConnectedState;
        }
        // A sent keep-alive is proof enough: a recorder without passes to report still counts as a
        // working link.
        mHealthy = ok;
        if (!ok) {
            requestReconnect();
            // The text is saved before abort() can reset it.
            const QString text = s->errorString();
            s->abort();
            post(new PipeEvent(0, text, slot));
        }
        if (reconnectRequested())
            return false;
    }
    return true;
}

void OnlineClient::handleRecord(const OnLineRecord& received, int slot, const QString& deviceId)
{
    OnLineRecord record = received;
    record.transliterateNumber();
    const QString localPhoto = photoFolder() + QDir::separator() + record.photoFileName();
    if (stopRequested())
        return;
    const QString address = host();
    GetFile transfer(address, localPhoto);
    transfer.setTimeout(linkTiming().photoTimeoutMs);
    if (!transfer.get(record.photoPath())) {
        startRetry(record, localPhoto, deviceId);
        if (!stopRequested())
            post(new PipeEvent(int(socket()->state()),
                               transfer.error() + QStringLiteral(" : ") + record.photoPath(), slot));
    }
    // The record is reported even when its photo is missing, so the pass shows at once and a retry
    // can deliver the picture later.
    if (!reconnectRequested())
        post(new OnLineEvent(record, localPhoto, address, deviceId, false));
}

void OnlineClient::startRetry(const OnLineRecord& record, const QString& localPhoto, const QString& deviceId)
{
    Retry retry;
    retry.loader = std::make_unique<OnlinePictureLoader>(record, host(), deviceId, mRetryStop);
    // The worker uses the loader by plain pointer; Retry declares the loader first, so the worker
    // is destroyed before it.
    retry.worker = std::make_unique<Loader>(retry.loader.get(), &OnlinePictureLoader::load, localPhoto);
    Loader* worker = retry.worker.get();
    // The worker is collected in the thread the client lives in.
    worker->moveToThread(QObject::thread());
    connect(worker, &QThread::finished, this, &OnlineClient::onLoaderFinished, Qt::QueuedConnection);
    {
        QMutexLocker locker(&mLock);
        // Listed before the start, so that even a worker that finishes at once is found by
        // onLoaderFinished().
        mRetries.push_back(std::move(retry));
    }
    worker->start(QThread::InheritPriority);
}

void OnlineClient::onLoaderFinished()
{
    auto* worker = qobject_cast<QThread*>(sender());
    if (!worker)
        return;
    Retry done;
    {
        QMutexLocker locker(&mLock);
        auto it = std::find_if(mRetries.begin(), mRetries.end(),
                               [worker](const Retry& r) { return r.worker.get() == worker; });
        // A worker that is no longer listed has been taken already, and its result must not be
        // used twice.
        if (it == mRetries.end())
            return;
        done = std::move(*it);
        mRetries.erase(it);
    }
    // finished() is emitted shortly before the thread really ends, and a running QThread must not
    // be destroyed.
    done.worker->wait();
    // A null result posts nothing; the worker and its loader are freed on return, outside the
    // lock.
    if (OnLineEvent* event = done.worker->result())
        post(event);
}
