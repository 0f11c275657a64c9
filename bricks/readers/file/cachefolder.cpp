/*
 * Decides where index cache files may lie and keeps their folder within a size limit. One part
 * prepares a private subfolder of the user's cache location, another recognises archives on a
 * recorder's disk by comparing the parent of their folder with the mount root, and trim deletes
 * old files down to a limit such as limitBytes gives. The only shared state is the replaceable
 * mount root probe, guarded by a mutex.
 */
#include "bricks/readers/file/cachefolder.h"

#include "settings/inifile/inifile.h"
#include "settings/inifile/platformfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStorageInfo>

#include <algorithm>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace cachefolder {

namespace {

std::mutex& probeLock()
{
    static std::mutex m;
    return m;
}

std::function<QString(const QString&)>& probe()
{
    static std::function<QString(const QString&)> p;
    return p;
}

QString mountRootOf(const QString& folder)
{
    {
        std::lock_guard lock(probeLock());
        // The probe runs with the lock held, so it must not call setMountRootProbe itself: the
        // mutex is not recursive and would deadlock.
        if (probe())
            return probe()(folder);
    }
    return QStorageInfo(folder).rootPath();
}

} // namespace

void setMountRootProbe(std::function<QString(const QString&)> p)
{
    // An empty function brings back the file system's own answer.
    std::lock_guard lock(probeLock());
    probe() = std::move(p);
}

QString base()
{
    return platformfolders::cacheBase();
}

QString enter(const QString& baseFolder)
{
    const QString path = baseFolder + QLatin1Char('/') + QLatin1String(kSubfolder);
    // Neither result is tested, since mkdir also fails when the folder exists already; the lstat
    // below decides.
    QDir().mkpath(baseFolder);
    QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    struct stat st
    {
    };
    // A folder someone else made (or a link planted in its place) is not used.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid())
        return {};
    // Narrows a folder that group or others can reach: 0755 & 077 leaves 055, so the mode becomes
    // 0700.
    if ((st.st_mode & 077) != 0)
        ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

bool onRecorderVideodata(const QString& archivePath)
{
    const QFileInfo archive(archivePath);
    const QFileInfo folder(archive.absolutePath());
    if (folder.fileName() != QLatin1String("videodata"))
        return false;
    // Links are resolved so that the parent is the real one. The canonical path is empty for a
    // folder that does not exist, hence the fallback.
    const QString folderPath =
        folder.canonicalFilePath().isEmpty() ? folder.absoluteFilePath() : folder.canonicalFilePath();
    const QString parent = QFileInfo(folderPath).absolutePath();
    const QString root = mountRootOf(folderPath);
    // With "/media/disk" as the mount root, "/media/disk/videodata" matches and
    // "/media/disk/a/videodata" does not.
    return !root.isEmpty() && QDir::cleanPath(parent) == QDir::cleanPath(root);
}

void trim(const QString& folder, qint64 limit)
{
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.id3"), QStringLiteral("*.hdr"), QStringLiteral("*.evt")},
                          QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Unsorted);
    struct TAged
    {
        QString path;
        qint64 size = 0;
        qint64 modifiedMs = 0;
    };
    QList<TAged> byAge;
    byAge.reserve(files.size());
    qint64 total = 0;
    for (const QFileInfo& f : files) {
        // The times as numbers: a local date and time per file would cost a time zone look-up.
        struct stat st{};
        const QString path = f.absoluteFilePath();
        // A file whose time cannot be read gets 0 and so sorts among the oldest, to be deleted
        // early.
        const qint64 ms = ::stat(QFile::encodeName(path).constData(), &st) == 0
                              ? qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000
                              : 0;
        byAge.append({path, f.size(), ms});
        total += f.size();
    }
    if (total <= limit)
        return;
    // Oldest first; files of equal time keep their listing order.
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const TAged& a, const TAged& b) { return a.modifiedMs < b.modifiedMs; });
    // With a limit of 100 and sizes 60, 30 and 40 from the oldest on, the total of 130 drops to 70
    // after one deletion and the loop stops.
    for (const TAged& f : byAge) {
        if (total <= limit)
            break;
        QFile::remove(f.path);
        total -= f.size;
    }
}

qint64 limitBytes()
{
    const QByteArray group = QCoreApplication::applicationName().toUtf8() + "index_cache";
    CIniFile ini(group);
    ini.setWriteDefaults(true);
    const int mb = ini.getInt("ID3_HDR_EVT_total_MB", 100);
    // A negative setting counts as 0, which leaves no room for cached bytes. Widening before the
    // multiplication matters, as 2048 MB would already overflow an int.
    return qint64(mb < 0 ? 0 : mb) * 1048576;
}

} // namespace cachefolder
