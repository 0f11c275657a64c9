// Opening the configured path: a single archive file or a folder of them, and the quick scan of
// a file's time range from its first and last index blocks.
#include "bricks/readers/file/filereader.h"

#include "platform/gantry/debuglog.h"
#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/container/syncscan.h"
#include "bricks/readers/file/readerblocks.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Smaller files cannot hold a header and an index block.
constexpr qint64 kMinArchiveBytes = 40;
// Successive windows of the backward scan overlap by this much, so an index block head lying
// across a window boundary is seen whole in the earlier window.
constexpr int64_t kScanOverlap = 16;

std::span<const uint8_t> view(const QByteArray& a)
{
    return byteView(a);
}

QString suffixOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1);
}

} // namespace

void CVrc3FileReader::LogOpened(const QString& path, bool ok, uint64_t readsBefore)
{
    cDebugLog::Write_to_log(logHead("CVrc3FileReader::OpenPath") +
                            QStringLiteral("; %1 '%2', entries %3, archive reads %4")
                                .arg(ok ? QStringLiteral("opened") : QStringLiteral("not opened"), path)
                                .arg(mIndex.EntryCount())
                                .arg(cArchiveFile::ReadCount() - readsBefore));
}

bool CVrc3FileReader::OpenPath(const QString& path)
{
    const QFileInfo info(path);
    bool ok = false;
    if (!path.isEmpty() && info.exists()) {
        if (info.isFile()) {
            ok = OpenFile(path, false);
        } else if (info.isDir()) {
            mFolder = true;
            ok = OpenFolder(path);
        }
    }
    if (!ok)
        return false;
    mIndex.mReady = true;
    mLastSentChunk = TVRC3ChunkInfo{};
    mCurrentChunk = TVRC3ChunkInfo{};
    if (mArchiveListRequested)
        OnArchivesEntryRequest();
    return true;
}

bool CVrc3FileReader::OpenFile(const QString& path, bool quick)
{
    bool result = true;
    if (suffixOf(path).compare(QLatin1String("vrc3"), Qt::CaseInsensitive) == 0) {
        mVrc3Path = path;
        mOldFormatPath.clear();
    } else {
        mOldFormatPath = path;
        mVrc3Path.clear();
    }
    if (!mFile.Open(path)) {
        result = false;
    } else {
        mReadPosition = 0;
        if (mIndexRole)
            return true;
        if (mIndex.LoadFromCache(path, mFile.Size())) {
            if (mArchiveListRequested && !mFolder)
                OnArchivesEntryRequest();
            return true;
        }
        // An index this reader built but could not store in any cache folder.
        if (mIndex.FullEntry(path))
            return true;
        if (mTriedFiles.contains(path)) {
            result = false;
        } else if (quick) {
            mIndex.StartEntry(path);
            result = ReadArchiveBounds();
        } else {
            StartIndexing({});
            result = false;
        }
    }
    if (result)
        return true;
    if (!mTriedFiles.contains(path)) {
        mTriedFiles.append(path);
    } else if (!mFolder) {
        mNoArchive = true;
        if (mArchiveListRequested)
            SendNoArchive();
    }
    return result;
}

bool CVrc3FileReader::OpenFolder(const QString& path)
{
    mFolderDir = QDir(path);
    mListed = ListFolder();
    const QList<TListedFile> files = NewestFirst(mListed);
    bool result = false;
    QString firstSuffix;
    for (const TListedFile& listed : files) {
        const QString& name = listed.name;
        if (mSkippedNames.contains(name))
            continue;
        if (listed.size < kMinArchiveBytes) {
            mSkippedNames.append(name);
            continue;
        }
        if (firstSuffix.isEmpty())
            firstSuffix = suffixOf(name);
        if (suffixOf(name).compare(firstSuffix, Qt::CaseInsensitive) != 0)
            continue;
        // Only a file that fails is passed over from now on; the others stay in the archive.
        if (OpenFile(mFolderDir.absoluteFilePath(name), true))
            result = true;
        else
            mSkippedNames.append(name);
    }
    qsizetype skipped = 0;
    for (const TListedFile& listed : files)
        skipped += mSkippedNames.contains(listed.name) ? 1 : 0;
    if (files.size() <= skipped) {
        mNoArchive = true;
        if (mArchiveListRequested)
            SendNoArchive();
    } else if (mArchiveListRequested && result) {
        OnArchivesEntryRequest();
    }
    return result;
}

// The order a folder's files are opened in: newest first to the millisecond, files of the same
// time by name. The times are compared as numbers: a local date and time per file would cost a
// time zone look-up each.
QList<CVrc3FileReader::TListedFile> CVrc3FileReader::NewestFirst(QList<TListedFile> files)
{
    std::stable_sort(files.begin(), files.end(), [](const TListedFile& a, const TListedFile& b) {
        const qint64 aMs = a.modifiedNs / 1000000;
        const qint64 bMs = b.modifiedNs / 1000000;
        return aMs != bMs ? aMs > bMs : a.name < b.name;
    });
    return files;
}

// The folder's archive files (readable plain files, links to them included, hidden ones not) in name
// order with their sizes and modification times, straight from the file system: this runs at every
// opening of the folder and after every indexing of a folder file, so each file costs one status
// and one access check relative to the open folder, with no time zone work.
QList<CVrc3FileReader::TListedFile> CVrc3FileReader::ListFolder() const
{
    QList<TListedFile> listed;
    DIR* dir = ::opendir(QFile::encodeName(mFolderDir.absolutePath()).constData());
    if (!dir)
        return listed;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        const bool archive = !name.startsWith(QLatin1Char('.')) &&
                             (name.endsWith(QLatin1String(".vrc3"), Qt::CaseInsensitive) ||
                              name.endsWith(QLatin1String(".vrc"), Qt::CaseInsensitive));
        struct stat st{};
        if (!archive || ::fstatat(fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode) ||
            ::faccessat(fd, entry->d_name, R_OK, 0) != 0)
            continue;
        listed.append({name, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
    }
    ::closedir(dir);
    std::sort(listed.begin(), listed.end(),
              [](const TListedFile& a, const TListedFile& b) { return a.name < b.name; });
    return listed;
}

// After a folder file's indexing: when the folder still lists the same files, unchanged, a scan
// would find every other entry as it is, so only the indexed file's entry is opened again; the
// reader then answers as after a scan. False (nothing done) when a scan is needed.
bool CVrc3FileReader::ReopenIndexedEntry()
{
    if (!mFolder || mIndexedPath.isEmpty() || mListed.isEmpty() || ListFolder() != mListed)
        return false;
    if (!OpenFile(mIndexedPath, true))
        return false;
    if (mArchiveListRequested)
        OnArchivesEntryRequest();
    mIndex.mReady = true;
    mLastSentChunk = TVRC3ChunkInfo{};
    mCurrentChunk = TVRC3ChunkInfo{};
    if (mArchiveListRequested)
        OnArchivesEntryRequest();
    return true;
}

bool CVrc3FileReader::ReadArchiveBounds()
{
    if (mVrc3Path.isEmpty())
        return false;
    const QByteArray head = mFile.ReadAt(0, kReadBlock);
    const auto hit = vrc3::findSync(view(head), vrc3::kMaskHeaderVrc3);
    if (!hit)
        return false;
    const uint64_t headerAt = hit->offset;
    const vrc3::TSize headerSize = vrc3::headerBlockSize(view(head).subspan(headerAt));
    if (!headerSize.ok())
        return false;
    const uint64_t headerEnd = headerAt + headerSize.size;
    const QByteArray headerBytes = headerEnd <= uint64_t(head.size())
                                       ? head.mid(qsizetype(headerAt), qsizetype(headerSize.size))
                                       : mFile.ReadAt(headerAt, int64_t(headerSize.size));
    const auto header = vrc3::parseHeaderBlock(view(headerBytes));
    if (!header.ok())
        return false;

    // The first index block follows the header block directly.
    constexpr int64_t kIndexHeadRoom = vrc3::kIndexSizeVrc3 + 255;
    const QByteArray indexBytes = headerEnd + kIndexHeadRoom <= uint64_t(head.size())
                                      ? head.mid(qsizetype(headerEnd), kIndexHeadRoom)
                                      : mFile.ReadAt(headerEnd, kIndexHeadRoom);
    cByteReader index(view(indexBytes));
    if (indexBytes.size() < qsizetype(vrc3::kIndexSizeVrc3) || index.u32() != vrc3::kSyncIndexVrc3 ||
        vrc3::parseIndexBlock(view(indexBytes)).status == vrc3::eStatus::Invalid)
        return false;
    const uint32_t firstTime = index.u32();

    uint32_t lastTime = firstTime;
    if (!FindLastIndexTime(firstTime, lastTime))
        return false;
    mIndex.ScanRawHeader(header.value);
    mIndex.AddRawFirstIndex(firstTime);
    mIndex.AddRawLastIndex(lastTime);
    return true;
}

// Scans back from the end of the file, a window at a time, for the last VRC3 index block whose
// head lies wholly in the file, which is not the end marker and whose time is not before the
// first index block's.
bool CVrc3FileReader::FindLastIndexTime(uint32_t firstTime, uint32_t& time)
{
    int64_t end = int64_t(mFile.Size());
    while (end > 0) {
        const int64_t start = std::max<int64_t>(end - kReadBlock, 0);
        const QByteArray window = mFile.ReadAt(uint64_t(start), end - start);
        const auto bytes = view(window);
        bool found = false;
        for (size_t pos = 0; pos < bytes.size();) {
            const auto hit = vrc3::findSync(bytes.subspan(pos), vrc3::kMaskIndexVrc3);
            if (!hit)
                break;
            const size_t at = pos + hit->offset;
            pos = at + 1;
            const auto parsed = vrc3::parseIndexBlock(bytes.subspan(at));
            const bool headWhole = at + vrc3::kIndexSizeVrc3 <= bytes.size();
            if (!headWhole || parsed.status == vrc3::eStatus::Invalid)
                continue;
            cByteReader r(bytes.subspan(at + 4));
            const uint32_t t = r.u32();
            const uint32_t second = r.u32();
            const uint8_t count = r.u8();
            if ((t == 0 && second == 0 && count == 0) || t < firstTime)
                continue;
            time = t;
            found = true;
        }
        if (found)
            return true;
        if (start == 0)
            return false;
        end = start + kScanOverlap;
    }
    return false;
}
