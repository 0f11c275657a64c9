/*
 * Keeps one process-wide set of timings behind a mutex, read and replaced as whole copies.
 */
#include "apps/parking/link/linktiming.h"

#include <QMutex>

namespace {
QMutex gLock;
LinkTiming gTiming;
} // namespace

LinkTiming linkTiming()
{
    QMutexLocker locker(&gLock);
    return gTiming;
}

void setLinkTiming(const LinkTiming& timing)
{
    QMutexLocker locker(&gLock);
    gTiming = timing;
}
