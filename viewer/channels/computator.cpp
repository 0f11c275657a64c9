#include "viewer/channels/computator.h"

#include "platform/gantry/debuglog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> gSlowCallMs{ComputatorBase::kDefaultSlowCallMs};

QString threadId()
{
    return QString::number(quintptr(QThread::currentThreadId()), 16);
}

} // namespace

void ComputatorBase::setSlowCallThreshold(int ms)
{
    gSlowCallMs.store(std::max(ms, 0));
}

int ComputatorBase::slowCallThreshold()
{
    return gSlowCallMs.load();
}

ComputatorBase::ComputatorBase(const char* name) : mName(name ? name : "") {}

ComputatorBase::~ComputatorBase() = default;

void ComputatorBase::postAndWait()
{
    QMutexLocker locker(&mLock);
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kEventType)));

    QElapsedTimer waited;
    waited.start();
    const int threshold = slowCallThreshold();
    bool reported = false;
    while (mHandshake.loadAcquire() == 0) {
        const qint64 elapsed = waited.elapsed();
        if (!reported && elapsed >= threshold) {
            reported = true;
            cDebugLog::Write_to_log(QStringLiteral("'%1' in thread 0x%2 waits for its result longer than %3 ms")
                                        .arg(QLatin1String(mName), threadId())
                                        .arg(threshold));
        }
        // Wake in time to report a slow call, else after a round.
        const qint64 untilReport = reported ? kWaitRoundMs : threshold - elapsed;
        mWake.wait(&mLock, QDeadlineTimer(std::clamp<qint64>(untilReport, 1, kWaitRoundMs)));
    }
    // The target stepped to 2 under the lock before it let go of it: this makes 3.
    mHandshake.fetchAndAddOrdered(1);
}

void ComputatorBase::customEvent(QEvent* event)
{
    event->accept();
    run();
    QMutexLocker locker(&mLock);
    mHandshake.fetchAndAddOrdered(1);
    mWake.wakeAll();
    mHandshake.fetchAndAddOrdered(1);
    // Nothing of the object is touched after the lock is let go: the caller may destroy it then.
}
