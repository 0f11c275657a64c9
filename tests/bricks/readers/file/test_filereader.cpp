// The file reader brick between a probe "source" and a probe "parser": its plug-in words, chunk
// offers and chunk bytes, the header window, play and reset, the archive list, activity, previews,
// events, opening files and folders, indexing through a parser plug-in, and archives over 4 GiB.
#include "tests/bricks/readers/file/filereadertest.h"

#include "platform/gantry/brickloader.h"
#include "platform/gantry/debuglog.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/container/streamreader.h"
#include "bricks/messages/container/writer.h"
#include "settings/inifile/inifile.h"
#include "bricks/readers/file/loadedentries.h"
#include "bricks/readers/file/vrc3indexer.h"
#include "tests/support/testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLibrary>

#include <gtest/gtest.h>

namespace {

using fixture::buildArchive;
using fixture::endMarker;
using fixture::indexOffsets;
using fixture::plainChunks;

TEST_F(FileReaderTest, ThePlugInTakesOnlyItsOwnWords)
{
    QLibrary plugin(ovtest::brickDir() + "/libVRC3FileReader.so");
    ASSERT_TRUE(plugin.load()) << plugin.errorString().toStdString();
    auto create = reinterpret_cast<CreateBrickProc>(plugin.resolve("CreateBrick"));
    ASSERT_TRUE(create);
    struct Case
    {
        const char* words[4];
        bool accepted;
    };
    const Case cases[] = {
        {{"vrc3", "Fold", "vrc3", "RDat"}, true}, // even for a path that does not exist
        {{"vrc3", "Disk", "vrc3", "RDat"}, false},
        {{"vrc1", "Fold", "vrc3", "RDat"}, false},
        {{"vrc3", "Fold", "vrc3", "rdat"}, false},
    };
    for (const Case& c : cases) {
        TBrickConfig config;
        config.queue = mThread.GetReceiver();
        config.brickClass = FOURCC("Read");
        uint32_t* words[] = {&config.inFormat, &config.inKind, &config.outFormat, &config.outKind};
        for (int i = 0; i < 4; ++i)
            std::memcpy(words[i], c.words[i], 4);
        TBrickConfig::SetText(config.param, (mRoot + "/missing.vrc3").toStdString());
        CBrick* brick = create(&config);
        EXPECT_EQ(brick != nullptr, c.accepted) << c.words[1];
        if (brick) {
            EXPECT_EQ(brick->GetSignature(), FOURCC("Read"));
            QMetaObject::invokeMethod(
                mThread.GetReceiver(), [brick] { destroyBrick(brick); }, Qt::BlockingQueuedConnection);
        }
    }
}

TEST_F(FileReaderTest, AFileWithoutCacheIsIndexedAndOpensFromItsFreshCache)
{
    auto chunks = plainChunks(5000, 4, 30000);
    chunks[2].records.push_back({250, 0, QByteArray("Alarm\0", 6)});
    const QString path = archive("cam.vrc3", chunks, false);
    makeReader(path);
    archivesRequest(); // before indexing ends: answered once, when it has
    ASSERT_TRUE(waitForMessage(0));
    ASSERT_TRUE(waitSource(mk::kArchivesInfo, 1));
    flush();
    EXPECT_EQ(sourceCommands(mk::kArchivesInfo).size(), 1u);

    const auto msgs = messages();
    ASSERT_GE(msgs.size(), 3u);
    EXPECT_EQ(msgs.front().msgClass, mk::kMsgWarning);
    EXPECT_EQ(msgs.front().code, mk::kMsgIndexing);
    EXPECT_EQ(msgs.front().title, "0%");
    EXPECT_EQ(msgs.front().text, "cam.vrc3");
    EXPECT_EQ(msgs.front().level, 6);
    EXPECT_EQ(msgs.front().sender, FOURCC("Read"));
    EXPECT_TRUE(msgs[1].title.endsWith('%'));
    EXPECT_EQ(msgs.back().msgClass, mk::kMsgClear);
    EXPECT_TRUE(QFile::exists(mRoot + "/cam.id3"));

    const auto rows = archiveList();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].start, 5000000u);
    EXPECT_EQ(rows[0].end, 5012000u);
    EXPECT_TRUE(rows[0].hasChannel(0) && rows[0].hasChannel(250) && !rows[0].hasChannel(8));

    // The next reader loads the cache: no indexing, and the list at once.
    makeReader(path);
    EXPECT_EQ(archiveList().size(), 1u);
    flush();
    EXPECT_TRUE(messages().empty());
    play(5000000, kPlayForward);
    ASSERT_TRUE(waitNotifications(mk::kEventList, 1));
    const auto* events = payloadOf<TEventList>(notifications(mk::kEventList).front());
    ASSERT_EQ(events->items.size(), 1);
    EXPECT_EQ(events->items[0].time, 5006000u);
    EXPECT_EQ(events->items[0].channel, 250u);
    EXPECT_EQ(events->items[0].text, "Alarm");
}

// A cache that no longer matches its archive is rebuilt from the archive alone.
TEST_F(FileReaderTest, AChangedArchiveIsIndexedAfresh)
{
    const QString path = archive("cam.vrc3", plainChunks(5000, 3));
    QFile old(mRoot + "/cam.id3");
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    old.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime);
    old.close();
    ASSERT_TRUE(fixture::writeAll(path, buildArchive(plainChunks(5000, 2, 300))));
    makeReader(path);
    ASSERT_TRUE(waitForMessage(0));
    EXPECT_EQ(QFileInfo(mRoot + "/cam.id3").size(), 2 * 24);
    const auto rows = archiveList();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].end, 5006000u);
}

TEST_F(FileReaderTest, AParserRequestForATimeOutsideTheIndexGetsTwentySixBytes)
{
    makeReader(archive("cam.vrc3", plainChunks(5000, 3)));
    offerFor(5000000);
    TVRC3ChunkInfo miss;
    miss.time = 4321999;
    const QByteArray bytes = bytesFor(miss);
    EXPECT_EQ(bytes.toHex(), QByteArray("05b5b5b5e11000000000000000"
                                        "05b5b5b5000000000000000000"));
}

// A request without a chunk position names no chunk: a time the index holds gets the header that
// governs it and the time's own index block, but none of the chunk's records.
TEST_F(FileReaderTest, AParserRequestWithoutAPositionGetsTheHeaderAndTheTimesIndexBlock)
{
    const QString path = archive("cam.vrc3", plainChunks(5000, 3));
    const QByteArray file = fixture::readAll(path);
    const auto idx = indexOffsets(file);
    makeReader(path);
    offerFor(5000000);
    TVRC3ChunkInfo unnamed;
    unnamed.time = 5003400;
    QByteArray timeBlock;
    vrc3::writeIndexBlock(timeBlock, {vrc3::eGeneration::Vrc3, 5003, 0, {}});
    EXPECT_EQ(bytesFor(unnamed).toHex(), (file.left(qsizetype(idx[0])) + timeBlock + endMarker()).toHex());
    // No chunk went out, so the next answer carries its header again.
    const TVRC3ChunkInfo named = offerFor(5003000);
    EXPECT_EQ(bytesFor(named),
              file.left(qsizetype(idx[0])) + file.mid(qsizetype(idx[1]), qsizetype(idx[2] - idx[1])) + endMarker());
}

TEST_F(FileReaderTest, WhileResettingParserRequestsAndPreviewsAreIgnored)
{
    makeReader(archive("cam.vrc3", plainChunks(5000, 3)));
    TVRC3ChunkInfo info;
    info.time = 5000000;
    parserChunkRequest(info);
    TCmdGetPreview preview{5000000, 9000000};
    send(cPreviewRequestCmd(&preview));
    flush();
    EXPECT_TRUE(rawBlocks().empty());
    EXPECT_TRUE(notifications(mk::kVRC3ChunkAvailable).empty());

    const TVRC3ChunkInfo offer = offerFor(5000000);
    EXPECT_EQ(+offer.position, chunkPosition(0, 0));
    EXPECT_EQ(bytesFor(offer).right(13), endMarker());
    send(cPreviewRequestCmd(&preview));
    ASSERT_TRUE(waitNotifications(mk::kVRC3ChunkAvailable, 2));
    const TVRC3ChunkInfo previewOffer = lastOffer();
    EXPECT_EQ(+previewOffer.preview, 1);
    EXPECT_EQ(+previewOffer.time, 5000000u);
    EXPECT_EQ(+previewOffer.last, 0);
    // A preview that is not the first visit of its block is not answered again.
    cPreviewRequestCmd twice(&preview);
    markVisited(twice, mReader);
    send(twice);
    flush();
    EXPECT_EQ(notifications(mk::kVRC3ChunkAvailable).size(), 2u);
}

TEST_F(FileReaderTest, OffersOutsideTheIndexStepThreeSecondsInThePlayDirection)
{
    makeReader(archive("cam.vrc3", plainChunks(5000, 3)));
    TVRC3ChunkInfo offer = offerFor(1000000);
    EXPECT_EQ(+offer.position, kNoChunk);
    EXPECT_EQ(+offer.time, 1003000u);
    play(1000000, kPlayBackward);
    ASSERT_TRUE(waitNotifications(mk::kVRC3Reset, 1));
    const cMemBlock reset = notifications(mk::kVRC3Reset).front();
    EXPECT_EQ(reset.GetSize(), 25u);
    EXPECT_EQ(+payloadOf<TVRC3ResetNotify>(reset)->play.direction, kPlayBackward);
    EXPECT_EQ(+payloadOf<TVRC3ResetNotify>(reset)->play.time, 1000000u);
    offer = offerFor(9999000);
    EXPECT_EQ(+offer.position, kNoChunk);
    EXPECT_EQ(+offer.time, 9996000u);
    offer = offerFor(5004000, TCmdRequestChunk::kNext); // backward: the chunk before
    EXPECT_EQ(+offer.position, chunkPosition(0, 0));
}

TEST_F(FileReaderTest, NeighbouringChunksUnderOneHeaderCarryItOnce)
{
    const QString path = archive("cam.vrc3", plainChunks(5000, 3));
    const QByteArray file = fixture::readAll(path);
    const auto idx = indexOffsets(file);
    makeReader(path);

    const TVRC3ChunkInfo first = offerFor(5000000);
    EXPECT_EQ(bytesFor(first), file.left(qsizetype(idx[1])) + endMarker());
    const TVRC3ChunkInfo second = offerFor(first.time, TCmdRequestChunk::kNext);
    EXPECT_EQ(+second.position, chunkPosition(0, 1));
    EXPECT_EQ(bytesFor(second), file.mid(qsizetype(idx[1]), qsizetype(idx[2] - idx[1])) + endMarker());
    // After a play command the header comes again; the last chunk runs to the end of the file.
    play(5006000, kPlayForward);
    const TVRC3ChunkInfo third = offerFor(5006000);
    const QByteArray header = file.left(qsizetype(idx[0]));
    EXPECT_EQ(bytesFor(third), header + file.mid(qsizetype(idx[2])) + endMarker());
    EXPECT_EQ(+offerFor(third.time, TCmdRequestChunk::kNext).position, kNoChunk);
}

// A record cut off by the end of a truncated file is not sent: the parser would wait for the
// bytes it lacks and take the end marker and the next answer into it.
TEST_F(FileReaderTest, TheLastChunkOfATruncatedFileEndsAfterItsLastWholeRecord)
{
    auto chunks = plainChunks(5000, 2);
    chunks[1].records.push_back({128, 0, QByteArray(300, 't')});
    QByteArray file = buildArchive(chunks);
    file.chop(100);
    const QString path = mRoot + "/cut.vrc3";
    ASSERT_TRUE(fixture::writeAll(path, file));
    cacheFor(path);
    makeReader(path);
    const TVRC3ChunkInfo offer = offerFor(5003000);
    const auto idx = indexOffsets(file);
    const qsizetype wholeEnd = file.size() - (300 + 4 - 100);
    EXPECT_EQ(bytesFor(offer), file.left(qsizetype(idx[0])) +
                                   file.mid(qsizetype(idx[1]), wholeEnd - qsizetype(idx[1])) + endMarker());
}

TEST_F(FileReaderTest, ServingDataRequestsGetTheEndMarker)
{
    makeReader(archive("cam.vrc3", plainChunks(5000, 2)));
    const uint32_t unused = 0;
    send(cDataRequestCmd(&unused));
    ASSERT_TRUE(waitRaw(1));
    EXPECT_EQ(lastRaw(), endMarker());
}

TEST_F(FileReaderTest, ActivityOfAChannel)
{
    auto chunks = plainChunks(5000, 3);
    chunks[1].records.push_back({3, 10, QByteArray(20, 'x')});
    makeReader(archive("cam.vrc3", chunks));
    TVRC3ActivityRequest req{5000000, 5009000, 9, 3};
    send(cActivityRequestCmd(&req));
    ASSERT_TRUE(waitNotifications(mk::kActivityGist, 1));
    const cMemBlock gist = notifications(mk::kActivityGist).front();
    ASSERT_EQ(gist.GetSize(), 28u + 9u);
    const auto* cells = static_cast<const uint8_t*>(gist.GetData()) + 28;
    EXPECT_EQ(std::vector<uint8_t>(cells, cells + 9), (std::vector<uint8_t>{0, 0, 0, 0, 20, 20, 20, 0, 0}));
    EXPECT_EQ(payloadOf<TActivityGist>(gist)->count, 9u);
}

TEST_F(FileReaderTest, PlayCommandsSendTheEventsOnce)
{
    auto chunks = plainChunks(5000, 2);
    chunks[0].records.push_back({250, 0, QByteArray("one\0", 4)});
    chunks[0].records.push_back({250, 0, QByteArray("two\0", 4)});
    makeReader(archive("events.vrc3", chunks));
    play(5000000, kPlayForward);
    play(5000000, kPlayForward);
    ASSERT_TRUE(waitNotifications(mk::kVRC3Reset, 2));
    const auto lists = notifications(mk::kEventList);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(payloadOf<TEventList>(lists[0])->items.size(), 2);

    makeReader(archive("quiet.vrc3", plainChunks(7000, 2)));
    play(7000000, kPlayForward);
    ASSERT_TRUE(waitNotifications(mk::kVRC3Reset, 1));
    EXPECT_TRUE(notifications(mk::kEventList).empty());
}

TEST_F(FileReaderTest, AFolderIsOneArchiveOfItsFiles)
{
    archive("f/a.vrc3", plainChunks(1000, 2));
    archive("f/b.vrc3", plainChunks(2000, 3));
    archive("f/c.vrc3", plainChunks(500, 1));
    makeReader(mRoot + "/f");
    QByteArray label;
    const auto rows = archiveList(&label);
    EXPECT_EQ(label, QDir(mRoot + "/f").canonicalPath().toLocal8Bit());
    ASSERT_EQ(rows.size(), 3u);
    const uint64_t starts[] = {500000, 1000000, 2000000};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].number, i);
        EXPECT_EQ(rows[i].start, starts[i]);
    }
    EXPECT_EQ(rows[2].end, 2009000u);

    // A chunk of another file: the reader reopens that file before reading.
    const QByteArray b = fixture::readAll(mRoot + "/f/b.vrc3");
    const TVRC3ChunkInfo offer = offerFor(2003000);
    EXPECT_EQ(+offer.position, chunkPosition(2, 1));
    const auto idx = indexOffsets(b);
    EXPECT_EQ(bytesFor(offer),
              b.left(qsizetype(idx[0])) + b.mid(qsizetype(idx[1]), qsizetype(idx[2] - idx[1])) + endMarker());
}

TEST_F(FileReaderTest, FolderScanRules)
{
    // The newest file decides the kind; files too small are skipped; a file that fails its scan
    // is passed over alone.
    archive("f/old.vrc", plainChunks(1000, 2), false);
    archive("f/mid.vrc3", plainChunks(2000, 2), false);
    fixture::writeAll(mRoot + "/f/broken.vrc3", QByteArray(5000, '\x11'));
    archive("f/new.vrc3", plainChunks(3000, 2), false);
    QByteArray tiny;
    {
        vrc3::cVrc3Writer w(tiny);
        vrc3::TVrc3Header h;
        w.header(h);
        w.index(4000);
        w.index(4003);
    }
    tiny.append(QByteArray(40 - tiny.size(), '\0'));
    fixture::writeAll(mRoot + "/f/tiny40.vrc3", tiny);
    fixture::writeAll(mRoot + "/f/tiny39.vrc3", tiny.left(39));
    const QDateTime t = QDateTime::currentDateTimeUtc();
    const char* byAge[] = {"old.vrc", "mid.vrc3", "broken.vrc3", "tiny39.vrc3", "tiny40.vrc3", "new.vrc3"};
    for (int i = 0; i < 6; ++i) {
        QFile f(mRoot + "/f/" + byAge[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(t.addSecs(-600 + 60 * i), QFileDevice::FileModificationTime);
    }
    makeReader(mRoot + "/f");
    const auto rows = archiveList();
    std::vector<uint64_t> starts;
    for (const auto& r : rows)
        starts.push_back(r.start);
    EXPECT_EQ(starts, (std::vector<uint64_t>{2000000, 3000000, 4000000}));
    EXPECT_EQ(rows[2].end, 4003000u);
}

TEST_F(FileReaderTest, PathsWithoutArchives)
{
    QDir().mkpath(mRoot + "/empty");
    fixture::writeAll(mRoot + "/empty/notes.txt", "x");
    makeReader(mRoot + "/empty");
    archivesRequest();
    ASSERT_TRUE(waitForMessage(mk::kMsgNoArchive));
    EXPECT_EQ(messages().back().text, QDir(mRoot + "/empty").canonicalPath());
    EXPECT_EQ(messages().back().title, "No archive in");
    EXPECT_EQ(messages().back().msgClass, mk::kMsgError);

    // Neither file nor folder: no answer at all.
    makeReader(mRoot + "/nothing-here");
    archivesRequest();
    flush();
    EXPECT_TRUE(sourceCommands(mk::kArchivesInfo).empty());
    EXPECT_TRUE(messages().empty());

    // A file whose indexing gives no chunks: its second opening fails and it holds no archive.
    vrc3::TVrc3Header h;
    QByteArray onlyHeader;
    vrc3::cVrc3Writer(onlyHeader).header(h);
    onlyHeader.append(QByteArray(100, '\x22'));
    fixture::writeAll(mRoot + "/headonly.vrc3", onlyHeader);
    makeReader(mRoot + "/headonly.vrc3");
    ASSERT_TRUE(waitForMessage(0));
    archivesRequest();
    ASSERT_TRUE(waitForMessage(mk::kMsgNoArchive));
    EXPECT_EQ(messages().back().text, "headonly.vrc3");
    // It holds no archive: a list request gets no list.
    archivesRequest();
    flush();
    EXPECT_TRUE(sourceCommands(mk::kArchivesInfo).empty());
}

TEST_F(FileReaderTest, WithoutAParserPlugInAFileHoldsNoArchive)
{
    QDir().mkpath(mRoot + "/noplugins");
    CBrickLoader::SetPluginFolder(mRoot + "/noplugins");
    makeReader(archive("cam.vrc3", plainChunks(5000, 2), false));
    archivesRequest();
    ASSERT_TRUE(waitForMessage(mk::kMsgNoArchive));
    for (const TNotifyMessage& m : messages())
        EXPECT_NE(m.code, mk::kMsgIndexing);
}

// The quick scan of folder files: the first index block after the header wherever the header
// stands, and the last index block even in the file's last bytes.
TEST_F(FileReaderTest, QuickScanBoundsOfFolderFiles)
{
    auto big = plainChunks(1000, 5, 30000);
    big.push_back({1015, {}}); // an index block alone in the file's last 13 bytes
    archive("q/tail.vrc3", big, false);
    ASSERT_GT(QFileInfo(mRoot + "/q/tail.vrc3").size(), 65551);
    QByteArray shifted = QByteArray(300, '\x7e') + buildArchive(plainChunks(2000, 3));
    fixture::writeAll(mRoot + "/q/shifted.vrc3", shifted);
    QByteArray cut = buildArchive(plainChunks(3000, 4, 1000));
    cut.chop(500);
    fixture::writeAll(mRoot + "/q/cut.vrc3", cut);

    makeReader(mRoot + "/q");
    const uint64_t readsBefore = cArchiveFile::ReadCount();
    const auto rows = archiveList();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].start, 1000000u);
    EXPECT_EQ(rows[0].end, 1015000u);
    EXPECT_EQ(rows[1].start, 2000000u);
    EXPECT_EQ(rows[1].end, 2006000u);
    EXPECT_EQ(rows[2].end, 3009000u);
    EXPECT_TRUE(rows[0].hasChannel(16));
    EXPECT_EQ(cArchiveFile::ReadCount(), readsBefore); // the list comes from the index alone
    // Known from their scans only: none is indexed, so none has an index cache file.
    for (const char* name : {"tail", "shifted", "cut"})
        EXPECT_FALSE(QFile::exists(mRoot + "/q/" + name + ".id3")) << name;
}

// A folder file known only from its scan is indexed when a chunk request first reaches it.
TEST_F(FileReaderTest, AFolderFileIsIndexedWhenPlaybackReachesIt)
{
    archive("f/a.vrc3", plainChunks(1000, 3), false);
    archive("f/b.vrc3", plainChunks(2000, 3), false);
    makeReader(mRoot + "/f");
    ASSERT_EQ(archiveList().size(), 2u);
    chunkRequest(2003500, TCmdRequestChunk::kContaining);
    ASSERT_TRUE(waitNotifications(mk::kVRC3ChunkAvailable, 1));
    const auto msgs = messages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.front().text, "b.vrc3");
    EXPECT_EQ(msgs.back().msgClass, mk::kMsgClear);
    EXPECT_EQ(+lastOffer().position, chunkPosition(1, 1));
    EXPECT_EQ(+lastOffer().time, 2003000u);
    EXPECT_TRUE(QFile::exists(mRoot + "/f/b.id3"));
    EXPECT_FALSE(QFile::exists(mRoot + "/f/a.id3"));
}

// After a folder file's indexing the reader lists the folder as a fresh scan would: with the
// indexed file's full entry, and with a file that appeared meanwhile.
TEST_F(FileReaderTest, AfterIndexingAFolderFileTheListIsThatOfAFreshScan)
{
    for (const bool added : {false, true}) {
        SCOPED_TRACE(added ? "a file added meanwhile" : "folder unchanged");
        const QString folder = mRoot + (added ? "/added" : "/same");
        archive((added ? "added" : "same") + QStringLiteral("/a.vrc3"), plainChunks(1000, 3), false);
        archive((added ? "added" : "same") + QStringLiteral("/b.vrc3"), plainChunks(2000, 3), false);
        makeReader(folder);
        ASSERT_EQ(archiveList().size(), 2u);
        if (added)
            archive("added/c.vrc3", plainChunks(3000, 2), false);
        chunkRequest(2003500, TCmdRequestChunk::kContaining);
        ASSERT_TRUE(waitNotifications(mk::kVRC3ChunkAvailable, 1));
        const auto after = archiveList();
        destroyReader();

        makeReader(folder);
        const auto fresh = archiveList();
        ASSERT_EQ(after.size(), added ? 3u : 2u);
        ASSERT_EQ(after.size(), fresh.size());
        for (size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(+after[i].start, +fresh[i].start) << i;
            EXPECT_EQ(+after[i].end, +fresh[i].end) << i;
        }
        EXPECT_EQ(+after[1].end, 2009000u); // b: from its fresh cache, the last chunk and its length
        destroyReader();
    }
}

// A second reader of a folder (the next display channel's source, or the play after a probe)
// takes the entries the first loaded from cache files without reading them again while the
// archive and its cache files are unchanged; a changed file is loaded afresh, and the list is
// always that of a fresh scan.
TEST_F(FileReaderTest, ASecondReaderTakesTheLoadedEntriesOfUnchangedFiles)
{
    enum class eChange { None, ArchiveRewritten, CacheRemoved, CacheRewritten };
    const struct
    {
        const char* name;
        eChange change;
    } cases[] = {
        {"unchanged", eChange::None},
        {"archive rewritten", eChange::ArchiveRewritten},
        {"cache removed", eChange::CacheRemoved},
        {"cache rewritten", eChange::CacheRewritten},
    };
    const auto ends = [](const auto& rows) {
        std::vector<std::pair<uint64_t, uint64_t>> v;
        for (const auto& r : rows)
            v.emplace_back(+r.start, +r.end);
        return v;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = mRoot + "/" + c.name;
        archive(c.name + QStringLiteral("/a.vrc3"), plainChunks(1000, 3));
        const QString b = archive(c.name + QStringLiteral("/b.vrc3"), plainChunks(2000, 3));
        const uint64_t readsBefore = cArchiveFile::ReadCount();
        makeReader(folder);
        const auto first = archiveList();
        ASSERT_EQ(first.size(), 2u);
        EXPECT_GT(cArchiveFile::ReadCount(), readsBefore); // the cache files were checked against the archives
        destroyReader();

        switch (c.change) {
        case eChange::None:
            break;
        case eChange::ArchiveRewritten:
            ASSERT_TRUE(fixture::writeAll(b, buildArchive(plainChunks(2000, 5))));
            break;
        case eChange::CacheRemoved:
            ASSERT_TRUE(QFile::remove(folder + "/b.id3"));
            break;
        case eChange::CacheRewritten:
            ASSERT_TRUE(fixture::writeAll(b, buildArchive(plainChunks(2000, 5))));
            cacheFor(b);
            break;
        }
        const uint64_t readsSecond = cArchiveFile::ReadCount();
        makeReader(folder);
        const auto second = archiveList();
        const uint64_t reads = cArchiveFile::ReadCount() - readsSecond;
        destroyReader();

        loadedentries::clear();
        makeReader(folder);
        const auto fresh = archiveList();
        destroyReader();
        EXPECT_EQ(ends(second), ends(fresh));
        if (c.change == eChange::None)
            EXPECT_EQ(reads, 0u);
        else
            EXPECT_NE(ends(second), ends(first));
        if (c.change == eChange::CacheRewritten)
            EXPECT_EQ(+second[1].end, 2015000u); // b's fresh cache: five chunks
    }
}

// Indexing through the suite's parser plug-in leaves the same cache files as a walk of the bytes,
// also for an archive with an archive header block in every chunk (whose indexing once stalled
// at the third index block).
TEST_F(FileReaderTest, IndexingThroughTheParserPlugIn)
{
    const QString plugins = ovtest::brickDir();
    if (!QFile::exists(plugins + "/libVRC3Parser.so"))
        GTEST_SKIP() << "no parser plug-in built";
    CBrickLoader::SetPluginFolder(plugins);
    const QStringList common = {"--start", "1600000000",     "--duration",  "15000",   "--sound",
                                "16:ima",  "--text",         "128:Stop %1", "--event", "250:4500:Door open",
                                "--event", "131:4600:Alarm", "--binary",    "252",     "--index-items",
                                "3"};
    const QStringList variants[] = {{}, {"--archive-headers"}};
    for (const QStringList& extra : variants) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const QString name = extra.isEmpty() ? QStringLiteral("plain") : QStringLiteral("adr");
        const QString path = mRoot + "/p/" + name + ".vrc3";
        QDir().mkpath(mRoot + "/p");
        ASSERT_TRUE(fixture::generate(path, common + extra));
        makeReader(path);
        archivesRequest();
        ASSERT_TRUE(waitSource(mk::kArchivesInfo, 1, 60000));
        const auto rows = archiveList();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].start, 1600000000000u);
        EXPECT_EQ(rows[0].end, 1600000015000u);
        destroyReader();

        QDir().mkpath(mRoot + "/walk");
        QFile::copy(path, mRoot + "/walk/" + name + ".vrc3");
        cacheFor(mRoot + "/walk/" + name + ".vrc3");
        for (const char* ext : {"hdr", "id3", "evt"})
            EXPECT_EQ(fixture::readAll(mRoot + "/p/" + name + "." + ext),
                      fixture::readAll(mRoot + "/walk/" + name + "." + ext))
                << ext;
    }
}

// A first-generation file is indexed through the parser too and served from its index.
TEST_F(FileReaderTest, AnOldFormatFileIsIndexedAndServed)
{
    const QString path = mRoot + "/old.vrc";
    ASSERT_TRUE(fixture::generate(path, {"--format", "vrc", "--start", "1600000000", "--duration", "9000",
                                         "--text", "128:Stop %1", "--sound", "16:pcm"}));
    makeReader(path);
    ASSERT_TRUE(waitForMessage(0));
    const auto rows = archiveList();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].start, 1600000000000u);
    EXPECT_TRUE(QFile::exists(mRoot + "/old.id3"));
    const QByteArray file = fixture::readAll(path);
    const auto idx = indexOffsets(file);
    ASSERT_EQ(idx.size(), 3u);
    const TVRC3ChunkInfo offer = offerFor(1600000003000);
    EXPECT_EQ(bytesFor(offer), file.left(qsizetype(idx[0])) +
                                   file.mid(qsizetype(idx[1]), qsizetype(idx[2] - idx[1])) + endMarker());
}

// An archive beyond 4 GiB (a sparse file): its cache loads and its chunks there are served.
TEST_F(FileReaderTest, ChunksBeyondFourGibibytes)
{
    constexpr qint64 kFar = 5ll << 30;
    const QByteArray head = buildArchive(plainChunks(1000, 1));
    const QByteArray header = head.left(qsizetype(indexOffsets(head)[0]));
    QByteArray tail = buildArchive(plainChunks(1003, 3, 700), false);
    const QString path = mRoot + "/big.vrc3";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(head), head.size());
        if (!f.resize(kFar + tail.size()))
            GTEST_SKIP() << "no sparse files here";
        ASSERT_TRUE(f.seek(kFar - header.size()));
        f.write(header + tail);
        ASSERT_TRUE(f.seek(head.size()));
        f.write(header); // a header closes the first chunk's window
    }
    // The cache as an indexing run would leave it, offsets and all.
    {
        cVrc3Indexer index;
        index.LoadFromCache(path, 0);
        index.OpenCacheFiles();
        fixture::walkInto(index, head + header, 0);
        fixture::walkInto(index, header + tail, uint64_t(kFar - header.size()));
        ASSERT_TRUE(index.WriteCache());
    }
    makeReader(path);
    const auto rows = archiveList();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].end, 1012000u);
    const TVRC3ChunkInfo offer = offerFor(1006000);
    EXPECT_EQ(+offer.position, chunkPosition(0, 2));
    const QByteArray far = header + tail;
    const auto idx = indexOffsets(far);
    EXPECT_EQ(bytesFor(offer), header + far.mid(qsizetype(idx[1]), qsizetype(idx[2] - idx[1])) + endMarker());
    const TVRC3ChunkInfo first = offerFor(1000000);
    EXPECT_EQ(bytesFor(first), head + endMarker());
}

} // namespace
