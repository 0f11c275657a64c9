#include "tools/fake-recorder/recorderhost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>

cFakeRecorderHost::~cFakeRecorderHost()
{
    stop();
}

bool cFakeRecorderHost::start(const cFakeRecorder::TConfig& config, QString* error)
{
    stop();
    mThread = std::make_unique<QThread>();
    mThread->start();
    mRecorder = new cFakeRecorder;
    mRecorder->moveToThread(mThread.get());
    bool ok = false;
    QString why;
    QMetaObject::invokeMethod(
        mRecorder, [&] { ok = mRecorder->start(config, why); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        if (error)
            *error = why;
        stop();
        return false;
    }
    mPort = mRecorder->port();
    mAddress = config.address.toString();
    return true;
}

void cFakeRecorderHost::stop()
{
    if (!mThread)
        return;
    if (mRecorder) {
        QMetaObject::invokeMethod(
            mRecorder, [this] { delete mRecorder; }, Qt::BlockingQueuedConnection);
        mRecorder = nullptr;
    }
    mThread->quit();
    mThread->wait();
    mThread.reset();
}

QString cFakeRecorderHost::endpoint() const
{
    return QStringLiteral("%1:%2").arg(mAddress).arg(mPort);
}

cFakeRecorder::TStats cFakeRecorderHost::stats() const
{
    return mRecorder ? mRecorder->stats() : cFakeRecorder::TStats{};
}

void cFakeRecorderHost::setFaults(const TRecorderFaults& faults)
{
    if (mRecorder)
        mRecorder->setFaults(faults);
}

bool cFakeRecorderHost::waitFor(const std::function<bool(const cFakeRecorder::TStats&)>& ready,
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
