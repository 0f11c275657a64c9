/*
 * Gives a test its own folder with archives and cache files, then turns requests to the file
 * reader into plain return values. Archives are written by archive(), which by default also lets
 * an indexer walk the bytes and store its cache. The request helpers count the answers already
 * recorded, send, and wait for one more, because the reader answers on another thread. They need
 * SetUp to have run and a reader made through the base fixture first.
 */
#pragma once

// The file reader brick between probes, with the archives, cache files and requests its tests use.
#include "tests/bricks/readers/file/readerfixture.h"

#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/container/streamreader.h"
#include "settings/inifile/inifile.h"
#include "bricks/readers/file/vrc3indexer.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace fixture {

inline QByteArray endMarker()
{
    return vrc3::endMarker();
}

// Offsets of the archive's index blocks, end markers left out.
inline std::vector<size_t> indexOffsets(const QByteArray& archive)
{
    std::vector<size_t> out;
    vrc3::cVrc3StreamReader reader(byteView(archive));
    vrc3::cVrc3StreamReader::TItem item;
    while (reader.next(item))
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Index && !item.index.isEndMarker())
            out.push_back(item.offset);
    return out;
}

// Feeds the index what an indexing run finds in `bytes`, which stand at `base` in their file.
inline void walkInto(cVrc3Indexer& index, const QByteArray& bytes, uint64_t base = 0)
{
    vrc3::cVrc3StreamReader reader(byteView(bytes));
    vrc3::cVrc3StreamReader::TItem item;
    while (reader.next(item)) {
        // The Take calls get no offset of their own, so it is set before them. An item at 512 in
        // bytes standing at 4096 is recorded as 4608.
        index.mRecordOffset = base + item.offset;
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Header)
            index.TakeHeader(vrc3::headerRecord(item.header));
        else if (item.kind == vrc3::cVrc3StreamReader::eItem::Index && !item.index.isEndMarker())
            index.TakeIndex(vrc3::indexRecord(item.index));
        else if (item.kind == vrc3::cVrc3StreamReader::eItem::Record)
            index.TakeData(item.record.head, byteView(bytes).subspan(item.offset + 4, item.size - 4));
    }
}

} // namespace fixture

class FileReaderTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        static int n = 0;
        // The counter runs on over the tests of a process, so files and caches left by one do not
        // meet the next.
        mRoot = ovtest::tempDir() + QStringLiteral("/reader%1").arg(++n);
        QDir().mkpath(mRoot);
        CIniFile::UseFolders(mRoot + "/user", mRoot + "/program");
    }
    void TearDown() override
    {
        ReaderTest::TearDown();
        CIniFile::UseFolders({}, {});
    }

    // Writes an archive and, unless told not to, its cache files as an earlier run would have.
    QString archive(const QString& name, const std::vector<fixture::TChunkSpec>& chunks, bool cached = true)
    {
        const QString path = mRoot + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(fixture::writeAll(path, fixture::buildArchive(chunks)));
        if (cached)
            cacheFor(path);
        return path;
    }
    // Returns void because ASSERT_TRUE requires it. A failed assertion leaves just this function,
    // so archive() still returns its path.
    static void cacheFor(const QString& path)
    {
        const QByteArray bytes = fixture::readAll(path);
        cVrc3Indexer index;
        index.LoadFromCache(path, 0);
        index.OpenCacheFiles();
        fixture::walkInto(index, bytes);
        ASSERT_TRUE(index.WriteCache());
    }

    // A chunk request of mode 1 ends the reset state; returns the offer.
    TVRC3ChunkInfo offerFor(uint64_t timeMs, uint32_t mode = TCmdRequestChunk::kContaining)
    {
        const size_t before = notifications(mk::kVRC3ChunkAvailable).size();
        chunkRequest(timeMs, mode);
        EXPECT_TRUE(waitNotifications(mk::kVRC3ChunkAvailable, before + 1));
        // After a timeout this returns an earlier offer or an empty one, so a caller's own checks
        // may fail as well as the expectation above.
        return lastOffer();
    }
    QByteArray bytesFor(const TVRC3ChunkInfo& info)
    {
        const size_t before = rawBlocks().size();
        parserChunkRequest(info);
        EXPECT_TRUE(waitRaw(before + 1));
        return lastRaw();
    }
    std::vector<TArchiveEntry> archiveList(QByteArray* label = nullptr)
    {
        const size_t before = sourceCommands(mk::kArchivesInfo).size();
        archivesRequest();
        // ADD_FAILURE instead of ASSERT, which cannot be used in a function that returns a value.
        if (!waitSource(mk::kArchivesInfo, before + 1)) {
            ADD_FAILURE() << "no archive list";
            return {};
        }
        const cMemBlock block = sourceCommands(mk::kArchivesInfo).back();
        const auto* info = payloadOf<TArchivesInfo>(block);
        EXPECT_EQ(block.GetSize(), sizeof(TArchivesInfo) + TArchiveEntry::kSize * info->count);
        if (label)
            *label = info->label;
        std::vector<TArchiveEntry> rows(info->count);
        // The rows lie directly behind the header as raw bytes. Copying them straight into the
        // vector works as long as kSize equals sizeof(TArchiveEntry).
        std::memcpy(rows.data(), static_cast<const uint8_t*>(block.GetData()) + sizeof(TArchivesInfo),
                    TArchiveEntry::kSize * info->count);
        return rows;
    }
    bool waitForMessage(uint32_t code, int timeoutMs = ovtest::kPatienceMs)
    {
        return mParser->WaitUntil(
            [&](const CProbeBrick&) {
                // Looks at the messages since the probes were last cleared, so an earlier one ends
                // the wait at once. Code 0 also accepts a message of class kMsgClear, whatever its
                // code.
                for (const TNotifyMessage& m : messages())
                    if (m.code == code || (code == 0 && m.msgClass == mk::kMsgClear))
                        return true;
                return false;
            },
            timeoutMs);
    }

    QString mRoot;
};
