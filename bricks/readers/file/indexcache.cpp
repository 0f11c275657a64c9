// The cache files of the archive index: where they lie, how they are written and loaded.
#include "bricks/readers/file/vrc3indexer.h"

#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/readers/file/archivefile.h"
#include "bricks/readers/file/cachefolder.h"
#include "bricks/readers/file/evtcodec.h"
#include "bricks/readers/file/hdrcodec.h"
#include "bricks/readers/file/id3codec.h"
#include "bricks/readers/file/loadedentries.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>

#include <sys/stat.h>

namespace {

// Larger cache files are not ours (an ".id3" of 64 MiB covers about three months of recording).
constexpr qint64 kMaxId3Bytes = 64ll << 20;
constexpr qint64 kMaxEvtBytes = 64ll << 20;
constexpr qint64 kMaxHdrBytes = 8ll << 20;

// A file's modification time in milliseconds since the epoch; the lowest value when it has none.
// Plain numbers: a local date and time would cost a time zone look-up per file of a folder.
qint64 modifiedMs(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

qint64 modifiedMs(const QString& path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::numeric_limits<qint64>::min();
    return modifiedMs(st);
}

struct TCacheFile
{
    bool opened = false;
    QByteArray bytes;
    qint64 modifiedMs = std::numeric_limits<qint64>::min();
};

TCacheFile readCacheFile(const QString& path, qint64 limit)
{
    TCacheFile f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    f.opened = true;
    struct stat st{};
    if (::fstat(file.handle(), &st) == 0)
        f.modifiedMs = modifiedMs(st);
    const qint64 size = file.size();
    if (size > limit) {
        f.opened = false; // not a cache file this index wrote
        return f;
    }
    // Read at the file's own size: a buffer the size of the limit would be mapped for every file.
    f.bytes.resize(qsizetype(size));
    const qint64 got = size > 0 ? file.read(f.bytes.data(), size) : 0;
    f.bytes.resize(qsizetype(std::max<qint64>(got, 0)));
    return f;
}

std::span<const uint8_t> view(const QByteArray& a)
{
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

// Start, last chunk, end and step of an entry from its chunk times, as cache loading gives them.
void timesFromChunks(TIndexEntry& e)
{
    uint32_t minStep = 6;
    QVector<uint32_t> steps;
    for (qsizetype i = 0; i < e.chunks.size(); ++i) {
        const uint32_t t = e.chunks[i].time;
        if (i == 0) {
            e.start = e.lastChunk = e.end = t;
            continue;
        }
        if (t < e.start) {
            minStep = std::min(minStep, e.start - t);
            e.start = t;
        }
        if (t > e.lastChunk) {
            minStep = std::min(minStep, t - e.lastChunk);
            e.lastChunk = t;
        }
        if (i <= 5) {
            const uint32_t d = t - e.chunks[i - 1].time;
            steps.insert(std::upper_bound(steps.begin(), steps.end(), d), d);
        }
    }
    // A single chunk has no step of its own: the chunk length, 3 seconds.
    e.step = steps.isEmpty() ? 3 : steps[steps.size() / 2];
    if (minStep < 3)
        minStep = 3;
    e.end = e.lastChunk + minStep;
}

} // namespace

struct cVrc3Indexer::TCacheWriter
{
    QSaveFile hdr;
    QSaveFile id3;
    QSaveFile evt;

    // Each file is written under a temporary name and renamed into place by commit, so a reader
    // never sees half a file and two writers never truncate each other's.
    bool open(const QString& hdrPath, const QString& id3Path, const QString& evtPath)
    {
        hdr.setFileName(hdrPath);
        id3.setFileName(id3Path);
        evt.setFileName(evtPath);
        return hdr.open(QIODevice::WriteOnly) && id3.open(QIODevice::WriteOnly) &&
               evt.open(QIODevice::WriteOnly);
    }
};

cVrc3Indexer::cVrc3Indexer() = default;

cVrc3Indexer::~cVrc3Indexer() = default;

void cVrc3Indexer::CloseCacheFiles()
{
    mWriter.reset(); // uncommitted files are discarded
}

void cVrc3Indexer::BeginEntry(const QString& path)
{
    CloseCacheFiles();
    mCurrent.reset();
    mArchivePath = path;
    mCurrent.fileName = path;
    ApplyVideodataRule(path);
    if (!mCacheDir.isEmpty())
        MaintainCache();
    MakeCacheNames(path);
    mCurrent.id3Path = mId3Path;
}

void cVrc3Indexer::ApplyVideodataRule(const QString& path)
{
    if (mCacheDir.isEmpty() && cachefolder::onRecorderVideodata(path))
        mCacheDir = cachefolder::base() + QLatin1Char('/');
}

void cVrc3Indexer::MakeCacheNames(const QString& path)
{
    QString name = path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (!mCacheDir.isEmpty() && slash >= 0) {
        const QDateTime modified = QFileInfo(path).lastModified().toLocalTime();
        name = mCacheDir + modified.toString(QStringLiteral("yy.MM.dd hh-mm-ss ")) + path.mid(slash + 1);
    }
    // The extension is cut from the file's own name only; a name without one keeps it whole.
    const qsizetype nameStart = name.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= nameStart ? name.left(dot + 1) : name + QLatin1Char('.');
    mHdrPath = base + QStringLiteral("hdr");
    mId3Path = base + QStringLiteral("id3");
    mEvtPath = base + QStringLiteral("evt");
}

void cVrc3Indexer::MaintainCache()
{
    if (mCacheDir.isEmpty())
        return;
    QString folder = mCacheDir;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QString base = cachefolder::base();
    if (folder == base) {
        const QString sub = cachefolder::enter(base);
        if (!sub.isEmpty())
            folder = sub;
    }
    cachefolder::trim(folder, cachefolder::limitBytes());
    mCacheDir = folder + QLatin1Char('/');
}

bool cVrc3Indexer::OpenCacheFiles()
{
    CloseCacheFiles();
    mWriter = std::make_unique<TCacheWriter>();
    if (mWriter->open(mHdrPath, mId3Path, mEvtPath))
        return true;
    mWriter = std::make_unique<TCacheWriter>();
    mCacheDir = cachefolder::base() + QLatin1Char('/');
    MaintainCache();
    MakeCacheNames(mArchivePath);
    mCurrent.id3Path = mId3Path;
    if (mWriter->open(mHdrPath, mId3Path, mEvtPath))
        return true;
    mWriter.reset();
    return false;
}

bool cVrc3Indexer::WriteCache()
{
    if (!OpenCacheFiles())
        return false;
    mWriter->hdr.write(hdrcodec::encodeFile(mCurrent.headerOffsets));
    ClosePendingChunk();
    mWriter->id3.write(id3codec::encodeFile(mCurrent.chunks));
    mWriter->evt.write(evtcodec::encodeFile(mCurrent.events));
    const bool ok = mWriter->hdr.commit() & mWriter->evt.commit() & mWriter->id3.commit();
    mWriter.reset();
    return ok;
}

void cVrc3Indexer::FinishCurrentInMemory(uint64_t endBound)
{
    CloseCacheFiles();
    ClosePendingChunk();
    timesFromChunks(mCurrent);
    mCurrent.recordOffsets.append(endBound);
    mCurrent.summaryOnly = false;
    AddEntry(mCurrent);
}

bool cVrc3Indexer::ReadId3File(std::span<const uint8_t> bytes)
{
    if (bytes.size() < id3codec::kRecordSize)
        return false;
    mCurrent.chunks = id3codec::decodeFile(bytes);
    for (const TIndexChunk& c : mCurrent.chunks)
        mCurrent.recordOffsets.append(c.offset());
    timesFromChunks(mCurrent);
    return true;
}

bool cVrc3Indexer::ReadEvtFile(std::span<const uint8_t> bytes)
{
    mCurrent.events = evtcodec::decodeCacheFile(bytes);
    return !mCurrent.events.isEmpty();
}

bool cVrc3Indexer::ReadHdrFile(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 8)
        return false;
    mCurrent.headerOffsets = hdrcodec::decodeFile(bytes);
    QVector<quint64>& ro = mCurrent.recordOffsets;
    for (quint64 o : mCurrent.headerOffsets)
        ro.insert(std::upper_bound(ro.begin(), ro.end(), o), o);
    return true;
}

// Cache files are trusted only when every offset lies in the archive in file order and the
// archive holds the first and last chunk's index blocks at their offsets with their times. The
// first read also takes the channel map from the header block before the first chunk (a missing
// ".hdr" stands for a header at the start of the file).
bool cVrc3Indexer::MatchArchive(const QString& path, bool hdrKnown)
{
    const QFileInfo archive(path);
    const uint64_t size = uint64_t(archive.size());
    if (!archive.isFile() || size == 0 || mCurrent.chunks.isEmpty())
        return false;
    uint64_t previous = 0;
    for (const TIndexChunk& c : mCurrent.chunks) {
        if (c.offset() >= size || c.offset() < previous)
            return false;
        previous = c.offset();
    }
    for (quint64 h : mCurrent.headerOffsets)
        if (h >= size)
            return false;

    cArchiveFile file;
    if (!file.Open(path))
        return false;
    constexpr int64_t kIndexRoom = vrc3::kIndexSizeVrc3 + 255;
    constexpr uint64_t kMaxHeaderBytes = 2 * 65535;
    const uint64_t first = mCurrent.chunks.front().offset();
    const uint64_t headerAt = mCurrent.headerOffsets.isEmpty() ? 0 : mCurrent.headerOffsets.front();
    QByteArray headerBytes;
    QByteArray firstIndex;
    if (headerAt < first && first - headerAt <= kMaxHeaderBytes) {
        const QByteArray both = file.ReadAt(headerAt, int64_t(first - headerAt) + kIndexRoom);
        headerBytes = both.left(qsizetype(first - headerAt));
        firstIndex = both.mid(qsizetype(first - headerAt));
    } else {
        firstIndex = file.ReadAt(first, kIndexRoom);
    }
    const auto header = vrc3::parseHeaderBlock(view(headerBytes));
    if (header.ok()) {
        for (const vrc3::TVrc3Descriptor& d : header.value.descriptors)
            if (d.type != 0)
                mCurrent.setChannel(d.channel);
    } else if (hdrKnown) {
        return false;
    }

    const auto indexTimeIs = [](const QByteArray& bytes, uint32_t time) {
        const auto parsed = vrc3::parseIndexBlock(view(bytes));
        return parsed.ok() && parsed.value.time == time;
    };
    if (!indexTimeIs(firstIndex, mCurrent.chunks.front().time))
        return false;
    if (mCurrent.chunks.size() > 1 &&
        !indexTimeIs(file.ReadAt(mCurrent.chunks.back().offset(), kIndexRoom), mCurrent.chunks.back().time))
        return false;
    return true;
}

bool cVrc3Indexer::LoadFromCache(const QString& path, uint64_t endBound)
{
    mRecordOffset = 0;
    mChunkPending = false;
    BeginEntry(path);
    const loadedentries::TStamp stamp = loadedentries::stampOf(path, mHdrPath, mId3Path, mEvtPath, endBound);
    const QString key = path + QLatin1Char('\n') + mId3Path;
    if (std::optional<TIndexEntry> kept = loadedentries::find(key, stamp)) {
        mCurrent = std::move(*kept);
        AddEntry(mCurrent);
        return true;
    }
    if (LoadCurrent(path, endBound)) {
        loadedentries::keep(key, stamp, mCurrent);
        return true;
    }
    // Nothing of a refused cache stays: an indexing run builds on the entry from scratch.
    mCurrent.reset();
    return false;
}

bool cVrc3Indexer::LoadCurrent(const QString& path, uint64_t endBound)
{
    const TCacheFile id3 = readCacheFile(mId3Path, kMaxId3Bytes);
    const TCacheFile evt = readCacheFile(mEvtPath, kMaxEvtBytes);
    if (!id3.opened || !evt.opened)
        return false;
    const TCacheFile hdr = readCacheFile(mHdrPath, kMaxHdrBytes);
    const QFileInfo archive(path);
    const qint64 archiveMs = modifiedMs(path);
    if (id3.modifiedMs < archiveMs || evt.modifiedMs < archiveMs || (hdr.opened && hdr.modifiedMs < archiveMs))
        return false;

    // Unlike the chunks, events and header offsets may be missing: an archive without events
    // has an empty ".evt", and a missing ".hdr" means one header at the start of the file.
    if (!ReadId3File(view(id3.bytes)))
        return false;
    ReadEvtFile(view(evt.bytes));
    const bool hdrRead = hdr.opened && ReadHdrFile(view(hdr.bytes));
    if (!hdrRead) {
        mCurrent.headerOffsets = {0};
        mCurrent.recordOffsets.prepend(0);
    }
    if (!MatchArchive(path, hdrRead))
        return false;

    mCurrent.summaryOnly = false;
    // The bound is the archive's size: the last window runs to the end of the file.
    const uint64_t size = uint64_t(archive.size());
    mCurrent.recordOffsets.append(endBound == 0 || endBound > size ? size : endBound);
    AddEntry(mCurrent);
    return true;
}
