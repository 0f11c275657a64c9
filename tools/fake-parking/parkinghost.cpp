#include "tools/fake-parking/parkinghost.h"

#include "apps/parking/records/onlinerecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QMetaObject>

cFakeParkingHost::~cFakeParkingHost()
{
    stop();
}

bool cFakeParkingHost::start(const cFakeParking::TConfig& config, QString* error)
{
    stop();
    mThread = std::make_unique<QThread>();
    mThread->start();
    mParking = new cFakeParking;
    mParking->moveToThread(mThread.get());
    bool ok = false;
    QString why;
    QMetaObject::invokeMethod(
        mParking, [&] { ok = mParking->start(config, why); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        if (error)
            *error = why;
        stop();
        return false;
    }
    mParkingPort = mParking->parkingPort();
    mFilePort = mParking->filePort();
    mAddress = config.address.toString();
    return true;
}

void cFakeParkingHost::stop()
{
    if (!mThread)
        return;
    if (mParking) {
        QMetaObject::invokeMethod(
            mParking, [this] { delete mParking; }, Qt::BlockingQueuedConnection);
        mParking = nullptr;
    }
    mThread->quit();
    mThread->wait();
    mThread.reset();
}

cFakeParking::TStats cFakeParkingHost::stats() const
{
    return mParking ? mParking->stats() : cFakeParking::TStats{};
}

void cFakeParkingHost::setFaults(const TParkingFaults& faults)
{
    if (mParking)
        mParking->setFaults(faults);
}

void cFakeParkingHost::sendPass(const OnLineRecord& record, const QByteArray& photo, int photoDelayMs)
{
    QMetaObject::invokeMethod(
        mParking, [=, this] { mParking->sendPass(record, photo, photoDelayMs); },
        Qt::BlockingQueuedConnection);
}

QString cFakeParkingHost::photoPathFor(const OnLineRecord& record) const
{
    return mParking->photoPathFor(record);
}

void cFakeParkingHost::putFile(const QString& path, const QByteArray& bytes)
{
    mParking->files().put(path, bytes);
}

std::optional<QByteArray> cFakeParkingHost::file(const QString& path) const
{
    return mParking->files().get(path, QDateTime::currentMSecsSinceEpoch());
}

bool cFakeParkingHost::waitFor(const std::function<bool(const cFakeParking::TStats&)>& ready,
                               int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!ready(stats())) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}
