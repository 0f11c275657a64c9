// The saver brick driven by hand with blocks of the parser's kinds: the commands it sends, what it
// writes, how it cuts parts and ends, and how it fails.
#include "tests/bricks/sources/saver/saverfixture.h"

#include "bricks/sources/saver/saverules.h"

#include <sys/resource.h>

#include <csignal>

using namespace savertest;
using vrc3::cVrc3StreamReader;
using eItem = cVrc3StreamReader::eItem;

namespace {

// The pattern depends on the seed, so records of different chunks can be told apart: seed 1 starts
// at 31, seed 2 at 62. Values wrap at a byte.
QByteArray bytes(int n, int seed)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed * 31 + i);
    return b;
}

// Records of every kind on channels the filter keeps and drops, for camera 3.
std::vector<cMemBlock> mixedRecords(int seed)
{
    // For camera 3 eight of these fourteen are kept: 3, 131, 16, 17, 144, 250, 252 and 255.
    // Channels 4, 132, 146 and 0 are dropped, and so are the image and the unknown record,
    // although they are on channel 3: the kind decides as well as the channel.
    return {
        recordBlock(mk::kVRC3Video, 3, bytes(40, seed)),  recordBlock(mk::kVRC3Video, 4, bytes(41, seed)),
        recordBlock(mk::kVRC3Text, 131, bytes(5, seed)),  recordBlock(mk::kVRC3Text, 132, bytes(6, seed)),
        recordBlock(mk::kVRC3Sound, 16, bytes(20, seed)), recordBlock(mk::kVRC3Sound, 17, bytes(21, seed)),
        recordBlock(mk::kVRC3Text, 144, bytes(7, seed)),  recordBlock(mk::kVRC3Text, 146, bytes(8, seed)),
        recordBlock(mk::kVRC3Text, 250, bytes(9, seed)),  recordBlock(mk::kVRC3Binary, 252, bytes(16, seed)),
        recordBlock(mk::kVRC3Text, 255, bytes(3, seed)),  recordBlock(mk::kVRC3Video, 0, bytes(42, seed)),
        recordBlock(mk::kVRC3Image, 3, bytes(10, seed)),  recordBlock(mk::kVRC3Unknown, 3, bytes(11, seed)),
    };
}

// The channels stay in stream order, so comparing the result checks the order of the records as
// well as the selection.
std::vector<int> channelsOf(const std::vector<cVrc3StreamReader::TItem>& items)
{
    std::vector<int> out;
    for (const auto& item : items)
        if (item.kind == eItem::Record)
            out.push_back(item.record.head.channel);
    return out;
}

int countOf(const std::vector<cVrc3StreamReader::TItem>& items, eItem kind)
{
    return int(std::count_if(items.begin(), items.end(), [&](const auto& i) { return i.kind == kind; }));
}

// Describes each channel that mixedRecords() uses, dropped ones included, so the filtering of the
// header can be checked too. The descriptor of 16 comes from header().
HDR_T mixedHeader()
{
    HDR_T h = header({3, 4, 0});
    h.streams[131] = {131, 4, "", "cam 3 text", "-utf8 "};
    h.streams[132] = {132, 4, "", "cam 4 text", "-utf8 "};
    h.streams[17] = {17, 2, "pcm ", "", ""};
    h.streams[144] = {144, 4, "", "", ""};
    h.streams[146] = {146, 4, "", "", ""};
    h.streams[250] = {250, 4, "", "events", ""};
    h.streams[252] = {252, 16, "", "", ""};
    h.streams[255] = {255, 4, "", "", ""};
    return h;
}

class SaverBrick : public SaverFixture
{
};

} // namespace

TEST_F(SaverBrick, SaveAsksForThePlayTheChannelsAndSafeModeAndWaitsForTheReset)
{
    Build();
    mSaver->onCtrl(commandBlock(mk::kSave));
    const auto cmds = Commands();
    // One play, twelve channels and the safe mode command make 14.
    ASSERT_EQ(cmds.size(), 14u);
    ASSERT_EQ(cmds[0].GetType(), mk::kPlay);
    const TCmdPlay& play = *payloadOf<TCmdPlay>(cmds[0]);
    EXPECT_EQ(uint64_t(play.time), mParams.start);
    EXPECT_EQ(play.direction, kPlayForward);
    EXPECT_EQ(int32_t(play.speed), 1);
    // The camera's own channel comes first, then its text channel 128 + 3 = 131, then the channels
    // that don't depend on the camera.
    const uint32_t wanted[] = {3, 131, 16, 17, 144, 145, 250, 251, 252, 253, 254, 255};
    for (size_t i = 0; i < std::size(wanted); ++i) {
        ASSERT_EQ(cmds[1 + i].GetType(), mk::kChannelOn) << i;
        EXPECT_EQ(payloadOf<TChannelOn>(cmds[1 + i])->channel, wanted[i]) << i;
    }
    EXPECT_EQ(cmds[13].GetType(), mk::kSafeModeOn);
    // "Save" alone creates no file; that waits for the reset.
    EXPECT_FALSE(QFile::exists(mParams.path));
    EXPECT_FALSE(SaveFinished());

    // A second "Save" does not start again.
    mSaver->onCtrl(commandBlock(mk::kSave));
    EXPECT_TRUE(Commands().empty());

    mSaver->onNotify(resetBlock(mParams.start));
    const auto after = Commands();
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(after[0].GetType(), mk::kRequestChunk);
    EXPECT_EQ(payloadOf<TCmdRequestChunk>(after[0])->time, mParams.start);
    EXPECT_EQ(payloadOf<TCmdRequestChunk>(after[0])->mode, TCmdRequestChunk::kContaining);
    EXPECT_TRUE(QFile::exists(mParams.path));
}

TEST_F(SaverBrick, ARangeIsSavedChunkByChunkWithTheChannelFilterAndOneHeaderPerChange)
{
    Build();
    Start();
    // Takes away the commands of the start, so that the list read below begins with the first
    // chunk's request.
    Commands();
    const HDR_T h = mixedHeader();
    mSaver->onData(headerBlock(h));
    Chunk(1000000, mixedRecords(1));
    mSaver->onData(headerBlock(h)); // the same header again: not written again
    Chunk(1003000, mixedRecords(2));
    HDR_T renamed = h;
    renamed.name = "other";
    mSaver->onData(headerBlock(renamed)); // a changed header is written
    Chunk(1006000, mixedRecords(3));

    const auto cmds = Commands();
    const auto requests = ofKind(cmds, mk::kRequestChunk);
    ASSERT_EQ(requests.size(), 2u) << "the last chunk ends the save instead of asking for more";
    // Each request carries the start of the chunk just finished and asks for the one after it.
    EXPECT_EQ(payloadOf<TCmdRequestChunk>(requests[0])->time, 1000000u);
    EXPECT_EQ(payloadOf<TCmdRequestChunk>(requests[0])->mode, TCmdRequestChunk::kNext);
    EXPECT_EQ(payloadOf<TCmdRequestChunk>(requests[1])->time, 1003000u);
    ASSERT_EQ(cmds.back().GetType(), mk::kSafeModeOff);

    const auto reports = Reports();
    const auto progress = ofKind(reports, mk::kSaveProgress);
    ASSERT_EQ(progress.size(), 2u);
    // Progress is measured at the finish tag, 30 ms before the chunk's end: 2970 * 100 / 9000
    // gives 33 and 5970 * 100 / 9000 gives 66. The last chunk sends no progress, just "SFin".
    EXPECT_EQ(*payloadOf<int32_t>(progress[0]), int32_t((2970) * 100 / 9000));
    EXPECT_EQ(*payloadOf<int32_t>(progress[1]), int32_t((5970) * 100 / 9000));
    EXPECT_EQ(Finished(reports), VideoSaving::Done);
    // Finished: a chunk that still comes is neither asked for more nor written.
    Chunk(1009000, mixedRecords(4));
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(Reports().empty());

    const auto items = walk(readAll(mParams.path));
    // The first header and the renamed one; the repeated one in between left no trace.
    ASSERT_EQ(countOf(items, eItem::Header), 2);
    EXPECT_EQ(countOf(items, eItem::Index), 3);
    EXPECT_EQ(countOf(items, eItem::Skipped), 0);
    EXPECT_EQ(countOf(items, eItem::Truncated), 0);
    ASSERT_EQ(items[0].kind, eItem::Header);
    std::vector<int> described;
    for (const auto& d : items[0].header.descriptors)
        described.push_back(d.channel);
    // Sorted because the order of the descriptors is not part of the check. 0, 4, 132 and 146 must
    // be missing, as their records are.
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described, (std::vector<int>{3, 16, 17, 131, 144, 250, 252, 255}));
    EXPECT_EQ(items[0].header.name, "test");
    ASSERT_EQ(items[0].header.texts.size(), 8);
    EXPECT_EQ(items[0].header.texts[0].text, "utf8");

    const std::vector<int> chunk = {3, 131, 16, 17, 144, 250, 252, 255};
    std::vector<int> all;
    for (int i = 0; i < 3; ++i)
        all.insert(all.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(channelsOf(items), all);
    // Records are written as they came, bytes included.
    ASSERT_EQ(items[2].record.bytes.size(), 36u);
    // Item 0 is the header, 1 the index and 2 the first record. Its 40 bytes began with the 4-byte
    // video head, which the reader does not count among the record's bytes, so 36 remain to
    // compare.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(items[2].record.bytes.data()), 36),
              bytes(40, 1).mid(4));

    // Nothing more is written once the save has ended.
    const qint64 size = QFileInfo(mParams.path).size();
    Chunk(1009000, mixedRecords(4));
    EXPECT_EQ(QFileInfo(mParams.path).size(), size);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(SaverBrick, AHeaderThatComesBeforeTheFileOpensIsWrittenFirst)
{
    mParams.end = 1003000;
    Build();
    // No file is open yet, so the saver has to keep this header until the reset opens one.
    mSaver->onData(headerBlock(mixedHeader()));
    mSaver->onCtrl(commandBlock(mk::kSave));
    mSaver->onData(headerBlock(mixedHeader())); // the same again while waiting
    mSaver->onNotify(resetBlock(mParams.start));
    // Now the file is open and already starts with this header, so it must not be written a second
    // time.
    mSaver->onData(headerBlock(mixedHeader()));
    Chunk(1000000, mixedRecords(1));
    EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
    const auto items = walk(readAll(mParams.path));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].kind, eItem::Header);
    EXPECT_EQ(countOf(items, eItem::Header), 1);
    EXPECT_EQ(countOf(items, eItem::Skipped), 0);
}

TEST_F(SaverBrick, TheSaveEndsWithTheChunkThatReachesTheEndTime)
{
    struct Case
    {
        uint64_t end;
        uint64_t chunkLength; // the last finish tag lies 30 ms before the chunk's end
        int chunks;           // chunks written before "SFin"
    };
    // The length of a chunk is taken from its finish tag and rounded to seconds, so 2970 ms count
    // as 3000. For the end 1006001 two chunks reach 1006000, one millisecond short, and a third is
    // needed. For 1002001 the first chunk counts up to 1002000, so the second one, starting at
    // 1002400, ends the save.
    const Case cases[] = {
        {1006000, 3000, 2}, // the second chunk ends exactly at the end time
        {1005000, 3000, 2}, // its rounded length reaches beyond it
        {1006001, 3000, 3}, //
        {1000000, 3000, 1}, // an empty range still takes the chunk that holds its start
        {1002000, 2400, 1}, // a short chunk (finish 2370 ms after its start) counts 2000 ms
        {1002001, 2400, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "end " << c.end);
        mParams.end = c.end;
        mParams.path = mFolder + QStringLiteral("/end%1.vrc3").arg(c.end);
        // Each case gets a new saver made from its own parameters, while the two probes stay.
        // Their reports and commands must therefore be taken out before the next case begins.
        Build();
        Start();
        mSaver->onData(headerBlock(header({3})));
        int chunks = 0;
        // The limit of 5 ends the loop when the save doesn't. The check comes before each chunk,
        // so the chunk that ended the save is included in the count.
        for (; chunks < 5 && !SaveFinished(); ++chunks)
            Chunk(1000000 + uint64_t(chunks) * c.chunkLength,
                  {recordBlock(mk::kVRC3Video, 3, bytes(10, chunks))}, c.chunkLength);
        EXPECT_EQ(chunks, c.chunks);
        EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
        EXPECT_EQ(countOf(walk(readAll(mParams.path)), eItem::Index), c.chunks);
        Commands();
    }
}

TEST_F(SaverBrick, APartSizeOfZeroStartsANewPartAfterEveryChunkEachWithTheHeader)
{
    mParams.partSize = 0;
    Build();
    Start();
    mSaver->onData(headerBlock(mixedHeader()));
    for (int i = 0; i < 3; ++i)
        Chunk(1000000 + vrc3::kChunkMs * uint64_t(i), mixedRecords(i));
    EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
    const QStringList files = {mFolder + "/rec.vrc3", mFolder + "/rec_1.vrc3", mFolder + "/rec_2.vrc3"};
    // Three chunks give three files, not four: the chunk that ends the save opens no further part.
    EXPECT_EQ(Saved(), (QStringList{"rec.vrc3", "rec_1.vrc3", "rec_2.vrc3"}));
    for (const QString& file : files) {
        const auto items = walk(readAll(file));
        ASSERT_GE(items.size(), 2u) << file.toStdString();
        // The header was sent once, before the first chunk, so the saver must repeat it in each
        // later part.
        EXPECT_EQ(items[0].kind, eItem::Header) << file.toStdString();
        EXPECT_EQ(countOf(items, eItem::Index), 1) << file.toStdString();
        EXPECT_EQ(channelsOf(items).size(), 8u) << file.toStdString();
    }
    EXPECT_FALSE(QFile::exists(mFolder + "/rec_3.vrc3"));
}

TEST_F(SaverBrick, APartIsCutAfterTheChunkThatReachesItsSize)
{
    // Each chunk is an index block (13 bytes) and one record (4 + 100); parts hold two chunks.
    QByteArray head;
    ASSERT_TRUE(vrc3::writeHeaderBlock(head, vrc3::headerFromRecord(header({3}))));
    // After one chunk the file holds head + 117 bytes, below the limit of head + 233. After two it
    // holds head + 234 and is cut. Five chunks of 3 s up to 1015000 therefore fall into parts of
    // 2, 2 and 1.
    mParams.partSize = uint32_t(head.size() + 2 * 117 - 1);
    mParams.end = 1015000;
    Build();
    Start();
    mSaver->onData(headerBlock(header({3})));
    for (int i = 0; i < 5; ++i)
        Chunk(1000000 + vrc3::kChunkMs * uint64_t(i), {recordBlock(mk::kVRC3Video, 3, bytes(100, i))});
    EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
    const QStringList parts = {mFolder + "/rec.vrc3", mFolder + "/rec_1.vrc3", mFolder + "/rec_2.vrc3"};
    ASSERT_EQ(Saved(), (QStringList{"rec.vrc3", "rec_1.vrc3", "rec_2.vrc3"}));
    const int indexes[] = {2, 2, 1};
    for (int i = 0; i < 3; ++i) {
        const QByteArray file = readAll(parts[i]);
        // The header passes the filter unchanged, since it describes just channels 3 and 16, and
        // camera 3 keeps both. That is why it can be compared byte for byte.
        EXPECT_TRUE(file.startsWith(head)) << i;
        EXPECT_EQ(file.size(), head.size() + 117 * indexes[i]) << i;
        EXPECT_EQ(countOf(walk(file), eItem::Index), indexes[i]) << i;
    }
}

TEST_F(SaverBrick, CancelRemovesWhatTheSaveCreatedAndNothingElse)
{
    mParams.partSize = 0;
    Build();
    // A file of an earlier save stands where the second part would go.
    {
        // The inner block closes the file, so its content is on disk before the save looks for
        // free names.
        QFile other(mFolder + "/rec_1.vrc3");
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("someone else's");
    }
    Start();
    mSaver->onData(headerBlock(header({3})));
    // The first chunk fills rec.vrc3. The name rec_1.vrc3 is taken, so the second chunk goes to
    // rec_2.vrc3, and rec_3.vrc3 is opened after it.
    Chunk(1000000, {recordBlock(mk::kVRC3Video, 3, bytes(10, 1))});
    Chunk(1003000, {recordBlock(mk::kVRC3Video, 3, bytes(10, 2))});
    // The second chunk did not end the save, so the next part is open already.
    EXPECT_EQ(Saved(), (QStringList{"rec.vrc3", "rec_1.vrc3", "rec_2.vrc3", "rec_3.vrc3"}));
    // Emptied here, so that what is read below comes from the cancel alone.
    Reports();
    Commands();
    mSaver->onCtrl(commandBlock(mk::kSaveCancel));
    EXPECT_FALSE(QFile::exists(mFolder + "/rec.vrc3"));
    EXPECT_FALSE(QFile::exists(mFolder + "/rec_2.vrc3"));
    EXPECT_FALSE(QFile::exists(mFolder + "/rec_3.vrc3"));
    EXPECT_EQ(readAll(mFolder + "/rec_1.vrc3"), "someone else's");
    // A cancelled save reports the same code as a completed one, so the code does not tell them
    // apart.
    EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
    const auto cmds = Commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].GetType(), mk::kSafeModeOff);
    // Late blocks change nothing.
    Chunk(1006000, {recordBlock(mk::kVRC3Video, 3, bytes(10, 3))});
    EXPECT_FALSE(QFile::exists(mFolder + "/rec_3.vrc3"));
}

TEST_F(SaverBrick, AFileThatCannotBeCreatedEndsTheSaveWithAFailure)
{
    struct Case
    {
        const char* name;
        QString path;
    };
    const Case cases[] = {
        {"missing folder", mFolder + "/no/such/folder/rec.vrc3"},
        {"a folder", mFolder},
    };
    // Both paths fail when the reset tries to open the file. Taking the reports and commands in
    // each pass keeps the cases apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mParams.path = c.path;
        Build();
        Start();
        mSaver->onData(headerBlock(header({3})));
        // Records that still come after the failure must not lead to a chunk request.
        Chunk(1000000, {recordBlock(mk::kVRC3Video, 3, bytes(10, 1))});
        EXPECT_EQ(Finished(Reports()), VideoSaving::OpenFailed);
        const auto cmds = Commands();
        EXPECT_TRUE(ofKind(cmds, mk::kRequestChunk).empty());
        EXPECT_EQ(cmds.back().GetType(), mk::kSafeModeOff);
    }
}

// The file dialog asked the user before an existing target was chosen: the save replaces it.
TEST_F(SaverBrick, AnExistingPlainTargetIsOverwrittenFromItsStart)
{
    {
        // 64 KiB of old content is far more than the new save writes, so any rest of it would show
        // in the size.
        QFile f(mParams.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, 'x'));
    }
    Build();
    Start();
    mSaver->onData(headerBlock(header({3})));
    for (int i = 0; i < 3 && !SaveFinished(); ++i)
        Chunk(1000000 + vrc3::kChunkMs * uint64_t(i), {recordBlock(mk::kVRC3Video, 3, bytes(10, i))});
    EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
    const QByteArray written = readAll(mParams.path);
    EXPECT_LT(written.size(), 4096) << "the old bytes were not cut off";
    const auto items = walk(written);
    EXPECT_EQ(countOf(items, eItem::Index), 3);
    EXPECT_EQ(channelsOf(items), (std::vector<int>{3, 3, 3}));
    // The records hold bytes from 0 to 71, so a run of 'x' (120) could come from the old content
    // alone.
    EXPECT_FALSE(written.contains("xxxxxxxx"));
}

TEST_F(SaverBrick, AFileThatCannotBeWrittenEndsTheSaveWithAFailure)
{
    // The process may write no file beyond 4 KiB while the save runs; the write fails instead of
    // raising SIGXFSZ.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit = saved;
    // Just the soft limit is lowered, so the process may raise it again afterwards without special
    // rights.
    limit.rlim_cur = 4096;

    Build();
    Start();
    mSaver->onData(headerBlock(header({3})));
    setrlimit(RLIMIT_FSIZE, &limit);
    // A chunk takes 13 + 4 + 3000 = 3017 bytes, so two of them need 6034 and can't fit into 4096.
    // The failure thus comes by the second chunk at the latest.
    for (int i = 0; i < 3 && !SaveFinished(); ++i)
        Chunk(1000000 + vrc3::kChunkMs * uint64_t(i), {recordBlock(mk::kVRC3Video, 3, bytes(3000, i))});
    // Limit and signal handling belong to the whole process, so both are put back before the
    // checks, and whatever runs next has the old settings.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(Finished(Reports()), VideoSaving::WriteFailed);
    EXPECT_EQ(Commands().back().GetType(), mk::kSafeModeOff);
}

TEST_F(SaverBrick, AnotherResetWhileWritingGoesOnInTheSameFile)
{
    Build();
    Start();
    mSaver->onData(headerBlock(header({3})));
    Chunk(1000000, {recordBlock(mk::kVRC3Video, 3, bytes(10, 1))});
    Commands();
    const qint64 size = QFileInfo(mParams.path).size();
    // The reset names the start of the range, but one chunk is already written. The saver goes on
    // from its own position, 1003000, and asks for the chunk holding that time instead of the one
    // after it.
    mSaver->onNotify(resetBlock(1000000));
    const auto cmds = Commands();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(payloadOf<TCmdRequestChunk>(cmds[0])->time, 1003000u);
    EXPECT_EQ(payloadOf<TCmdRequestChunk>(cmds[0])->mode, TCmdRequestChunk::kContaining);
    // An unchanged size shows that the reset neither cut the file nor added a second header.
    EXPECT_EQ(QFileInfo(mParams.path).size(), size);
    Chunk(1003000, {recordBlock(mk::kVRC3Video, 3, bytes(10, 2))});
    EXPECT_EQ(countOf(walk(readAll(mParams.path)), eItem::Index), 2);
}

TEST_F(SaverBrick, ASafeModeOffNotificationEndsTheSaveWithWhatIsWritten)
{
    Build();
    Start();
    mSaver->onData(headerBlock(header({3})));
    Chunk(1000000, {recordBlock(mk::kVRC3Video, 3, bytes(10, 1))});
    // The second chunk stays unfinished: it gets an index and one record, but no finish tag.
    mSaver->onData(indexBlock(1003));
    mSaver->onData(recordBlock(mk::kVRC3Video, 3, bytes(10, 2)));
    Commands();
    Reports();
    mSaver->onNotify(cNotifyBlock<TVRC3SafeModeOff>(nullptr));
    EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
    // The saver sends its own command even though the notification already said that safe mode is
    // off.
    EXPECT_EQ(Commands().back().GetType(), mk::kSafeModeOff);
    const auto items = walk(readAll(mParams.path));
    // What came of the unfinished chunk is kept, so there are two indexes and two records.
    EXPECT_EQ(countOf(items, eItem::Index), 2);
    EXPECT_EQ(channelsOf(items), (std::vector<int>{3, 3}));
    // A second one, or later chunks, change nothing.
    mSaver->onNotify(cNotifyBlock<TVRC3SafeModeOff>(nullptr));
    Chunk(1006000, {recordBlock(mk::kVRC3Video, 3, bytes(10, 3))});
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(countOf(walk(readAll(mParams.path)), eItem::Index), 2);
}

TEST_F(SaverBrick, ResetBeforeSaveAndSaveWithoutParametersStartNothing)
{
    Build();
    mSaver->onNotify(resetBlock(mParams.start));
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(QFile::exists(mParams.path));

    // This saver is created without a parameter pointer in its config. It needs an engine probe of
    // its own, connected before "Save", to catch the report.
    CVRC3Saver bare;
    TBrickConfig config;
    config.queue = &mReceiver;
    bare.SetStopped(true);
    bare.Create(config);
    CProbeBrick engine;
    engine.SetStopped(true);
    engine.Create(config);
    engine.ConnectAfter(&bare);
    bare.onCtrl(commandBlock(mk::kSave));
    const auto reports = engine.TakeData();
    // The save ends at once, with a single "SFin" that carries the reason.
    ASSERT_EQ(ofKind(reports, mk::kSaveFinished).size(), 1u);
    EXPECT_EQ(*payloadOf<int32_t>(ofKind(reports, mk::kSaveFinished)[0]), VideoSaving::NoParams);
}

TEST_F(SaverBrick, TheParametersAreCopiedAtCreation)
{
    Build();
    // The saver was given a pointer to mParams itself, so the changes below would show if it still
    // read from there. This copy keeps the values it was created with.
    const VideoSaving::TSaverParams wanted = mParams;
    mParams.path = mFolder + "/elsewhere.vrc3";
    mParams.channel = 9;
    mParams.end = wanted.end + 30000;
    Start();
    const auto on = ofKind(Commands(), mk::kChannelOn);
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(payloadOf<TChannelOn>(on[0])->channel, 3u);
    EXPECT_TRUE(QFile::exists(wanted.path));
    EXPECT_FALSE(QFile::exists(mParams.path));
    // The save ends at the end it was made with: three chunks of 3 s for 9 s.
    mSaver->onData(headerBlock(header({3})));
    int chunks = 0;
    // The changed end, 1039000, would take 13 chunks and run into the limit of 5; the original
    // 1009000 is reached after 3.
    for (; chunks < 5 && !SaveFinished(); ++chunks)
        Chunk(1000000 + uint64_t(chunks) * 3000, {recordBlock(mk::kVRC3Video, 3, bytes(10, chunks))});
    EXPECT_EQ(chunks, 3);
    EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
}
