#pragma once

#include "platform/gantry/sourcefolderlist.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The recorder disks attached to the PC and their recorder folders, for the source dialog's disk
// tab. A disk is named "signature:uuid" (the drive's MBR disk signature and the file system's
// UUID), its folders are "/" or root sub-folder names: "disk@folder" is what the disk reader
// takes. The drives walked are those the disk reader walks (ListDrives()).
class cDiskFolders
{
public:
    using TDrives = std::function<std::vector<std::string>()>;
    using TAnswer = std::function<void(const SourceFolderList&)>;

    // Folder lists of one disk, at most (a damaged partition cannot flood the dialog).
    static constexpr int kMaxFolders = 1024;

    // `answer` is called from the scanning thread; the caller passes it on to its own thread.
    explicit cDiskFolders(TAnswer answer);
    // Waits for a scan under way; what is still queued is dropped unanswered.
    ~cDiskFolders();

    // Every recorder disk found now, each once, in drive order. Reads the drives in the caller's
    // thread.
    QStringList Disks() const;
    // Lists the disk's folders in the scanning thread and answers with them (an empty list when
    // the disk is not attached). A disk already waiting is not queued twice.
    void Refresh(const QString& disk);
    // Drops the queued requests and answers nothing more; a scan under way is waited for.
    void Stop();

    // The drives every scanner walks; empty restores ListDrives(). For tests, which must read
    // only their own disk images.
    static void SetDriveSource(TDrives drives);
    static std::vector<std::string> Drives();

    // The folders of a disk over the given drives, in layout order, each once.
    static QStringList FoldersOf(const QString& disk, const std::vector<std::string>& drives);

private:
    void Run();

    TAnswer mAnswer;
    std::mutex mLock;
    std::condition_variable mWake;
    std::deque<QString> mQueue; // guarded by mLock
    bool mStopping = false;     // guarded by mLock
    std::thread mThread;        // started with the first request
};
