/*
 * Finds recorder disks and their folders, either in the caller's thread or through a queue served
 * by one worker thread. Refresh queues a disk and starts the worker on first use, Run scans and
 * answers one disk at a time, and Stop is final, as mStopping is never reset.
 */
#include "viewer/engine/diskfolders.h"

#include "bricks/readers/ext2/partitionfinder.h"
#include "platform/rawdrive/drivelist.h"

#include <algorithm>

namespace {

std::mutex gDrivesLock;
cDiskFolders::TDrives gDrives; // guarded by gDrivesLock

} // namespace

cDiskFolders::cDiskFolders(TAnswer answer) : mAnswer(std::move(answer)) {}

cDiskFolders::~cDiskFolders()
{
    Stop();
}

void cDiskFolders::SetDriveSource(TDrives drives)
{
    std::lock_guard guard(gDrivesLock);
    gDrives = std::move(drives);
}

std::vector<std::string> cDiskFolders::Drives()
{
    TDrives drives;
    {
        // Copied so that the function runs without the lock held.
        std::lock_guard guard(gDrivesLock);
        drives = gDrives;
    }
    return drives ? drives() : ListDrives();
}

QStringList cDiskFolders::Disks() const
{
    QStringList disks;
    for (const TRecorderPartition& p : ScanRecorderPartitions(Drives()))
        if (!disks.contains(p.discName))
            disks.push_back(p.discName);
    return disks;
}

QStringList cDiskFolders::FoldersOf(const QString& disk, const std::vector<std::string>& drives)
{
    QStringList folders;
    for (const TRecorderPartition& p : ScanRecorderPartitions(drives)) {
        if (p.discName != disk)
            continue;
        // The limit counts the folders of all the disk's partitions together.
        for (const QString& f : p.folders)
            if (!folders.contains(f) && folders.size() < kMaxFolders)
                folders.push_back(f);
    }
    return folders;
}

void cDiskFolders::Refresh(const QString& disk)
{
    std::lock_guard guard(mLock);
    // Without this check a Refresh after Stop would start a new thread, since a joined one is no
    // longer joinable.
    if (mStopping)
        return;
    if (std::find(mQueue.begin(), mQueue.end(), disk) == mQueue.end())
        mQueue.push_back(disk);
    if (!mThread.joinable())
        mThread = std::thread([this] { Run(); });
    mWake.notify_one();
}

void cDiskFolders::Stop()
{
    {
        std::lock_guard guard(mLock);
        mStopping = true;
        mQueue.clear();
    }
    mWake.notify_one();
    // Joined without mLock, which Run needs in order to see mStopping.
    if (mThread.joinable())
        mThread.join();
}

void cDiskFolders::Run()
{
    std::unique_lock lock(mLock);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || !mQueue.empty(); });
        if (mStopping)
            return;
        const QString disk = mQueue.front();
        mQueue.pop_front();
        lock.unlock();
        const SourceFolderList answer(disk, FoldersOf(disk, Drives()));
        lock.lock();
        // Stopped while scanning: the answer has nowhere to go.
        if (mStopping)
            return;
        // Called with mLock held: the callback must not call Refresh or Stop on this object.
        mAnswer(answer);
    }
}
