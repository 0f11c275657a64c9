#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

// A simulator (a QObject with start(config, why), stats() and setFaults(Faults)) running in a thread of
// its own, for tests and benchmarks in one process with the code that talks to it.
template <class Sim, class Faults>
class cSimulatorHost
{
public:
    using TConfig = typename Sim::TConfig;
    using TStats = typename Sim::TStats;

    cSimulatorHost() = default;
    ~cSimulatorHost() { stop(); }
    cSimulatorHost(const cSimulatorHost&) = delete;
    cSimulatorHost& operator=(const cSimulatorHost&) = delete;

    bool start(const TConfig& config, QString* error = nullptr)
    {
        stop();
        mThread = std::make_unique<QThread>();
        mThread->start();
        mSim = new Sim;
        mSim->moveToThread(mThread.get());
        bool ok = false;
        QString why;
        QMetaObject::invokeMethod(
            mSim, [&] { ok = mSim->start(config, why); }, Qt::BlockingQueuedConnection);
        if (!ok) {
            if (error)
                *error = why;
            stop();
            return false;
        }
        mAddress = config.address.toString();
        return true;
    }

    // Closes every connection and ends the thread.
    void stop()
    {
        if (!mThread)
            return;
        if (mSim) {
            QMetaObject::invokeMethod(
                mSim, [this] { delete mSim; }, Qt::BlockingQueuedConnection);
            mSim = nullptr;
        }
        mThread->quit();
        mThread->wait();
        mThread.reset();
    }

    QString address() const { return mAddress; }
    TStats stats() const { return mSim ? mSim->stats() : TStats{}; }

    void setFaults(const Faults& faults)
    {
        if (mSim)
            mSim->setFaults(faults);
    }

    // Waits (keeping the calling thread's events flowing) until the statistics satisfy `ready`.
    bool waitFor(const std::function<bool(const TStats&)>& ready, int timeoutMs = 20000) const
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

protected:
    // The running simulator (lives in the host's thread); null while stopped.
    Sim* sim() const { return mSim; }

private:
    std::unique_ptr<QThread> mThread;
    Sim* mSim = nullptr;
    QString mAddress;
};
