/*
 * Polls a recorder for its snapshot in a loop, saving it to one local file and posting a
 * VideoEvent to the parent. The host and the stop flag are shared under mLock and read anew each
 * round, while slot, period and file names are fixed when run() starts. A stop wakes the pause; a
 * new host is picked up at the next round.
 */
#include "apps/parking/link/videoclient.h"

#include "apps/parking/link/getfile.h"
#include "apps/parking/link/parkingevents.h"
#include "apps/parking/settings/parkingsettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

VideoClient::VideoClient(QObject* parent) : QThread(parent) {}

VideoClient::~VideoClient()
{
    stop();
    wait();
}

void VideoClient::setHost(const QString& address)
{
    QMutexLocker locker(&mLock);
    mHost = address;
    if (!address.isEmpty())
        mStop = false;
}

QString VideoClient::host() const
{
    QMutexLocker locker(&mLock);
    return mHost;
}

void VideoClient::setSlot(int slot)
{
    QMutexLocker locker(&mLock);
    mSlot = slot;
}

void VideoClient::stop()
{
    QMutexLocker locker(&mLock);
    mStop = true;
    mWake.wakeAll();
}

bool VideoClient::stopRequested() const
{
    QMutexLocker locker(&mLock);
    return mStop;
}

bool VideoClient::pauseFor(int ms)
{
    QMutexLocker locker(&mLock);
    if (!mStop && ms > 0)
        mWake.wait(&mLock, QDeadlineTimer(ms));
    return mStop;
}

void VideoClient::post(QEvent* event)
{
    // postEvent takes ownership, so without a receiver the event has to be freed here.
    if (QObject* receiver = parent())
        QCoreApplication::postEvent(receiver, event);
    else
        delete event;
}

void VideoClient::run()
{
    int slot;
    {
        QMutexLocker locker(&mLock);
        slot = mSlot;
    }
    Settings* settings = Settings::instance();
    const int period = settings ? settings->videoTimeout() : 500;
    const QString localFile = settings ? settings->localVideoFile(slot) : QString();
    const QString recorderFile =
        settings ? settings->recorderVideoFile(0) : QStringLiteral("/tmp/video0.jpeg");

    GetFile transfer;
    transfer.setTimeout(kFetchTimeoutMs);
    QElapsedTimer sinceSuccess;
    while (!stopRequested()) {
        QElapsedTimer fetch;
        fetch.start();
        if (transfer.state() != QAbstractSocket::UnconnectedState)
            transfer.abort();
        const QString address = host();
        transfer.setAddress(address);
        transfer.setLocalFile(localFile);
        if (transfer.get(recorderFile)) {
            // A stop that came during the transfer suppresses the event for it.
            if (stopRequested())
                break;
            sinceSuccess.start();
            post(new VideoEvent(host(), localFile, slot));
        } else if (!sinceSuccess.isValid() || sinceSuccess.elapsed() >= kNoPictureMs) {
            // Before the first success each failed round reports no picture; afterwards failures
            // stay silent until 5000 ms have passed since the last success.
            post(new VideoEvent(host(), QString(), slot));
        }
        // The fetch time counts towards the period: 120 ms of 500 leaves 380 to wait, and 700 ms
        // leaves 0, so the next round starts at once.
        const qint64 left = qBound<qint64>(0, qint64(period) - fetch.elapsed(), qint64(period));
        if (pauseFor(int(left)))
            break;
    }
}
