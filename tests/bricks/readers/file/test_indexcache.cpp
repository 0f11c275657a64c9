// The index cache files: where they lie and how they are named, the shared cache folder and its
// size limit, what is trusted when loading, and what an interrupted run leaves.
#include "tests/bricks/readers/file/readerfixture.h"

#include "bricks/messages/container/streamreader.h"
#include "bricks/readers/file/cachefolder.h"
#include "bricks/readers/file/id3codec.h"
#include "settings/inifile/inifile.h"
#include "bricks/readers/file/vrc3indexer.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Plays an archive into the indexer record by record in file order, standing in for the reader.
// Items of other kinds are passed over, and a cut-off archive feeds only what next() still
// delivers. For data records the view starts 4 bytes into the item and is 4 bytes shorter, so it
// still stops at the item's end.
void feed(cVrc3Indexer& index, const QByteArray& archive)
{
    vrc3::cVrc3StreamReader reader(byteView(archive));
    vrc3::cVrc3StreamReader::TItem item;
    while (reader.next(item)) {
        // The offset has to be set before the Take call: TakeHeader and TakeIndex receive only the
        // decoded record and no position in the file.
        index.mRecordOffset = item.offset;
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Header)
            index.TakeHeader(vrc3::headerRecord(item.header));
        else if (item.kind == vrc3::cVrc3StreamReader::eItem::Index)
            index.TakeIndex(vrc3::indexRecord(item.index));
        else if (item.kind == vrc3::cVrc3StreamReader::eItem::Record)
            index.TakeData(item.record.head, byteView(archive).subspan(item.offset + 4, item.size - 4));
    }
}

void setModified(const QString& path, const QDateTime& t)
{
    QFile f(path);
    // ReadWrite keeps the content, where WriteOnly alone would empty the archive before its time
    // is set. A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

class IndexCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter outlives the fixture object, so tests in one process get /cache1, /cache2
        // and so on and never see each other's cache files.
        static int n = 0;
        mRoot = ovtest::tempDir() + QStringLiteral("/cache%1").arg(++n);
        QDir().mkpath(mRoot + "/rec");
        CIniFile::UseFolders(mRoot + "/user", mRoot + "/program");
    }
    // Both settings outlast the fixture. The probe must go because a test may install a lambda
    // that holds this fixture's pointer.
    void TearDown() override
    {
        cachefolder::setMountRootProbe({});
        CIniFile::UseFolders({}, {});
    }

    // An archive of `chunks` chunks from 1000 s with an event in the second chunk.
    QString writeArchive(const QString& path, int chunks = 3)
    {
        auto spec = fixture::plainChunks(1000, chunks);
        // A single-chunk archive has no spec[1] and so carries no event. The explicit length of 10
        // keeps the closing NUL after the nine letters of "Door open".
        if (chunks > 1)
            spec[1].records.push_back({250, 0, QByteArray("Door open\0", 10)});
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(fixture::writeAll(path, fixture::buildArchive(spec)));
        return path;
    }

    // What the reader does when an archive has no usable cache: an indexing run, then the cache.
    static bool indexIntoCache(cVrc3Indexer& index, const QString& path)
    {
        // The load is expected to fail, but it is also the only call here that tells the indexer
        // which archive it works on, so it must come before OpenCacheFiles().
        EXPECT_FALSE(index.LoadFromCache(path, 0));
        index.OpenCacheFiles();
        feed(index, fixture::readAll(path));
        return index.WriteCache();
    }

    QString mRoot;
};

TEST_F(IndexCacheTest, BesideTheArchiveAndLoadedBack)
{
    const QString path = writeArchive(mRoot + "/rec/cam.vrc3");
    {
        // The writing indexer is gone before the checks start, so what the second one reports can
        // only come from the files.
        cVrc3Indexer index;
        ASSERT_TRUE(indexIntoCache(index, path));
    }
    for (const char* ext : {"hdr", "id3", "evt"})
        EXPECT_TRUE(QFile::exists(mRoot + "/rec/cam." + ext)) << ext;
    // Each chunk takes one 24-byte record, which gives 72 bytes for three chunks.
    EXPECT_EQ(QFileInfo(mRoot + "/rec/cam.id3").size(), 3 * 24);
    EXPECT_EQ(QFileInfo(mRoot + "/rec/cam.hdr").size(), 8);

    cVrc3Indexer index;
    const uint64_t size = uint64_t(QFileInfo(path).size());
    ASSERT_TRUE(index.LoadFromCache(path, size));
    ASSERT_EQ(index.EntryCount(), 1u);
    const TIndexEntry& e = index.Entries()[0];
    EXPECT_FALSE(e.summaryOnly);
    EXPECT_EQ(e.chunks.size(), 3);
    EXPECT_EQ(e.start, 1000u);
    // The chunks start at 1000, 1003 and 1006, so the step is 3 and the end is 1006 + 3 = 1009.
    EXPECT_EQ(e.lastChunk, 1006u);
    EXPECT_EQ(e.end, 1009u); // the last chunk's start plus the smallest step
    EXPECT_EQ(e.step, 3u);
    EXPECT_EQ(e.headerOffsets, QVector<quint64>{0});
    ASSERT_EQ(e.events.size(), 1);
    EXPECT_EQ(e.events[0].texts[0].text, "Door open");
    uint64_t from = 0, to = 0;
    ASSERT_TRUE(index.ChunkRange(2, 0, &from, &to));
    EXPECT_EQ(from, e.chunks[2].offset());
    EXPECT_EQ(to, size); // the last chunk runs to the end of the file
    ASSERT_TRUE(index.ChunkRange(0, 0, &from, &to));
    EXPECT_EQ(to, e.chunks[1].offset());
}

TEST_F(IndexCacheTest, NamesFollowTheArchive)
{
    struct Case
    {
        QString archive;
        QString hdr;
    };
    // Only the last extension is replaced: "two.parts.vrc" keeps "two.parts".
    const Case cases[] = {
        {mRoot + "/rec/cam.vrc3", mRoot + "/rec/cam.hdr"},
        {mRoot + "/rec/two.parts.vrc", mRoot + "/rec/two.parts.hdr"},
        // Without an extension the name is kept whole; a dot in a folder name is not an extension.
        {mRoot + "/rec.d/archive", mRoot + "/rec.d/archive.hdr"},
    };
    for (const Case& c : cases) {
        writeArchive(c.archive);
        cVrc3Indexer index;
        index.StartEntry(c.archive);
        EXPECT_EQ(index.HdrPath(), c.hdr);
        // chopped(3) takes off "hdr" and leaves the dot, so all three names must share one stem.
        EXPECT_EQ(index.Id3Path(), c.hdr.chopped(3) + "id3");
        EXPECT_EQ(index.EvtPath(), c.hdr.chopped(3) + "evt");
        EXPECT_EQ(index.Current().id3Path, index.Id3Path());
    }
}

TEST_F(IndexCacheTest, ACacheFolderNamesFilesWithTheArchiveTime)
{
    const QString path = writeArchive(mRoot + "/rec/cam.vrc3");
    setModified(path, QDateTime(QDate(2013, 11, 5), QTime(14, 3, 9), Qt::UTC)); // TZ is UTC in tests
    cVrc3Indexer index;
    index.mCacheDir = mRoot + "/configured";
    QDir().mkpath(index.mCacheDir);
    index.StartEntry(path);
    // The folder was set without a closing slash; StartEntry() adds it, and the file names are
    // built on that form.
    EXPECT_EQ(index.mCacheDir, mRoot + "/configured/");
    // The prefix is the archive's modification time with a two-digit year, so 2013-11-05 14:03:09
    // becomes "13.11.05 14-03-09".
    EXPECT_EQ(index.HdrPath(), mRoot + "/configured/13.11.05 14-03-09 cam.hdr");
}

TEST_F(IndexCacheTest, RecorderVideodataKeepsItsCacheInThePrivateFolder)
{
    // The probe names the same mount root for every path. "videodata" directly below it counts as
    // a recorder's folder, while the one under "copy" does not, though both archives have the same
    // file name.
    cachefolder::setMountRootProbe([this](const QString&) { return mRoot + "/mnt"; });
    const QString onDisk = writeArchive(mRoot + "/mnt/videodata/1a2b.vrc3");
    const QString deeper = writeArchive(mRoot + "/mnt/copy/videodata/1a2b.vrc3");
    {
        cVrc3Indexer index;
        index.StartEntry(deeper);
        EXPECT_TRUE(index.mCacheDir.isEmpty());
        EXPECT_EQ(index.HdrPath(), mRoot + "/mnt/copy/videodata/1a2b.hdr");
    }
    cVrc3Indexer index;
    ASSERT_TRUE(indexIntoCache(index, onDisk));
    const QString folder = cachefolder::base() + "/" + cachefolder::kSubfolder;
    EXPECT_EQ(index.mCacheDir, folder + "/");
    EXPECT_TRUE(index.HdrPath().startsWith(folder + "/"));
    // The name begins with the time the archive was written, which differs from run to run, so
    // only its start and end are compared.
    EXPECT_TRUE(index.HdrPath().endsWith(" 1a2b.hdr"));
    EXPECT_TRUE(QFile::exists(index.Id3Path()));
    EXPECT_FALSE(QFile::exists(mRoot + "/mnt/videodata/1a2b.id3"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // No folder is set on this indexer: it has to find the private one from the archive's path by
    // itself.
    cVrc3Indexer again;
    EXPECT_TRUE(again.LoadFromCache(onDisk, 0));
}

TEST_F(IndexCacheTest, AnUnwritableFolderFallsBackToThePrivateFolder)
{
    // A read-only folder does not stop the super-user; a file standing where the cache folder
    // should be stops everyone.
    struct Case
    {
        const char* name;
        QString archive;
        QString cacheDir; // empty: beside the archive
        bool readOnly;
    };
    const Case cases[] = {
        {"read-only archive folder", mRoot + "/ro/cam.vrc3", {}, true},
        {"a file in place of the cache folder", mRoot + "/rec/other.vrc3", mRoot + "/blocked/", false},
    };
    fixture::writeAll(mRoot + "/blocked", "not a folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.readOnly && ::geteuid() == 0)
            continue; // permissions do not bind the super-user
        const QString path = writeArchive(c.archive);
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        // The permission is taken away only after the archive has been written into the folder.
        if (c.readOnly)
            ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
        cVrc3Indexer index;
        index.mCacheDir = c.cacheDir;
        EXPECT_TRUE(indexIntoCache(index, path));
        // Write permission comes back before the checks, since files in a read-only folder cannot
        // be deleted.
        if (c.readOnly)
            ::chmod(folder.constData(), 0755);
        EXPECT_TRUE(index.Id3Path().startsWith(cachefolder::base()));
        cVrc3Indexer again;
        again.mCacheDir = cachefolder::base() + "/";
        EXPECT_TRUE(again.LoadFromCache(path, 0));
    }
    // Falling back must not remove or replace the file that stood in the way.
    EXPECT_TRUE(QFileInfo(mRoot + "/blocked").isFile());
}

TEST_F(IndexCacheTest, TheFolderIsTrimmedOldestFirstToItsLimit)
{
    const QString folder = mRoot + "/configured";
    QDir().mkpath(folder);
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addDays(-2);
    // 15 cache files of 10 MB (sparse), oldest first, and a file of another kind.
    const char* exts[] = {"id3", "hdr", "evt"};
    for (int i = 0; i < 15; ++i) {
        const QString f = folder + QStringLiteral("/f%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(exts[i % 3]);
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(10 << 20);
        file.close();
        // The time is set after the file is closed, because resizing it would renew it. One minute
        // between files makes the order of age the same as the order of names.
        setModified(f, t0.addSecs(60 * i));
    }
    {
        QFile other(folder + "/keep.bin");
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.resize(30 << 20);
    }
    const QString path = writeArchive(mRoot + "/rec/cam.vrc3");
    cVrc3Indexer index;
    index.mCacheDir = folder;
    // Starting an entry is enough to trim the folder; no cache has to be written.
    index.StartEntry(path);
    const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left.size(), 11); // ten cache files of 100 MB and the other file
    // Of 150 MB the five oldest files, f00 to f04, must go to come down to 100 MB. File 5 has the
    // extension exts[5 % 3], "evt".
    EXPECT_EQ(left.first(), "f05.evt");
    EXPECT_TRUE(left.contains("keep.bin"));

    // A limit of 0 clears out every cache file but still spares the other kind. The same indexer
    // picks up the new value at its next StartEntry().
    CIniFile("").setValue(QCoreApplication::applicationName().toUtf8() + "index_cache",
                          "ID3_HDR_EVT_total_MB", "0");
    index.StartEntry(path);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"keep.bin"});
}

TEST_F(IndexCacheTest, ACacheThatDoesNotMatchItsArchiveIsNotTrusted)
{
    const QString path = writeArchive(mRoot + "/rec/cam.vrc3");
    {
        cVrc3Indexer index;
        ASSERT_TRUE(indexIntoCache(index, path));
    }
    const QString id3 = mRoot + "/rec/cam.id3";
    const QByteArray good = fixture::readAll(id3);
    // Decoded once from the intact file; each case below changes its own copy, so no damage
    // carries over to the next.
    auto chunks = id3codec::decodeFile(byteView(good));

    struct Case
    {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"the archive changed after the cache",
         [&] { setModified(path, QDateTime::currentDateTimeUtc().addSecs(3600)); }},
        {"an offset past the end of the archive",
         [&] {
             auto c = chunks;
             // 1 << 33 is 8 GiB, far beyond this small archive.
             c[2].setOffset(1ull << 33);
             fixture::writeAll(id3, id3codec::encodeFile(c));
         }},
        {"offsets out of file order",
         [&] {
             auto c = chunks;
             // Both offsets still lie inside the archive; only their order is wrong.
             std::swap(c[0], c[1]);
             fixture::writeAll(id3, id3codec::encodeFile(c));
         }},
        {"a chunk time the archive does not hold there",
         [&] {
             auto c = chunks;
             // The last chunk's time becomes 1007 while its offset still points at the chunk of
             // 1006, so only a look into the archive can tell.
             c[2].time += 1;
             fixture::writeAll(id3, id3codec::encodeFile(c));
         }},
        {"a tag file shorter than one record", [&] { fixture::writeAll(id3, good.left(23)); }},
    };
    for (const Case& c : cases) {
        fixture::writeAll(id3, good);
        // Puts the archive an hour behind the cache file just rewritten, which also undoes the
        // future time set by the first case.
        setModified(path, QDateTime::currentDateTimeUtc().addSecs(-3600));
        {
            cVrc3Indexer index;
            // The intact cache must load first; otherwise the refusal below could have a cause
            // other than the damage.
            ASSERT_TRUE(index.LoadFromCache(path, 0)) << c.what;
        }
        c.spoil();
        cVrc3Indexer index;
        EXPECT_FALSE(index.LoadFromCache(path, 0)) << c.what;
        // A refused cache must not leave a half-filled entry behind.
        EXPECT_EQ(index.EntryCount(), 0u) << c.what;
    }
}

TEST_F(IndexCacheTest, ABrokenOffRunLeavesTheEarlierCacheWhole)
{
    const QString path = writeArchive(mRoot + "/rec/cam.vrc3");
    {
        cVrc3Indexer index;
        ASSERT_TRUE(indexIntoCache(index, path));
    }
    const QByteArray before = fixture::readAll(mRoot + "/rec/cam.id3");
    {
        cVrc3Indexer index;
        EXPECT_TRUE(index.LoadFromCache(path, 0));
        index.OpenCacheFiles(); // a new run starts and is broken off
        // Only the first 100 bytes are fed and WriteCache() is never called; the indexer is
        // destroyed with its run unfinished.
        feed(index, fixture::readAll(path).left(100));
    }
    EXPECT_EQ(fixture::readAll(mRoot + "/rec/cam.id3"), before);
    // The archive and its three cache files: nothing else may remain from the broken-off run.
    EXPECT_EQ(QDir(mRoot + "/rec").entryList(QDir::Files).size(), 4);
    cVrc3Indexer index;
    EXPECT_TRUE(index.LoadFromCache(path, 0));
}

TEST_F(IndexCacheTest, ShortAndPartialCacheFiles)
{
    const QString path = writeArchive(mRoot + "/rec/one.vrc3", 1);
    {
        cVrc3Indexer index;
        ASSERT_TRUE(indexIntoCache(index, path));
    }
    // One record (plus six stray bytes): a step of 3 s and an end 6 s after it.
    QByteArray id3 = fixture::readAll(mRoot + "/rec/one.id3");
    ASSERT_EQ(id3.size(), 24);
    // 30 bytes hold one whole 24-byte record; the remainder is ignored, whereas a file without
    // even one whole record is refused.
    fixture::writeAll(mRoot + "/rec/one.id3", id3 + QByteArray(6, '\x55'));
    QFile::remove(mRoot + "/rec/one.hdr");
    cVrc3Indexer index;
    ASSERT_TRUE(index.LoadFromCache(path, 0));
    const TIndexEntry& e = index.Entries()[0];
    EXPECT_EQ(e.chunks.size(), 1);
    EXPECT_EQ(e.step, 3u);
    // A single chunk has no neighbour to measure a step from, so the end is 1000 + 6 = 1006.
    EXPECT_EQ(e.end, 1006u);
    EXPECT_EQ(e.headerOffsets, QVector<quint64>{0}); // a missing ".hdr": one header at the start
    EXPECT_TRUE(e.events.isEmpty());
    EXPECT_EQ(e.recordOffsets.front(), 0u);

    // The load above worked without the ".hdr", so this refusal is due to the ".evt" alone. It is
    // required even for an archive without events.
    QFile::remove(mRoot + "/rec/one.evt");
    cVrc3Indexer without;
    EXPECT_FALSE(without.LoadFromCache(path, 0));
}

} // namespace
