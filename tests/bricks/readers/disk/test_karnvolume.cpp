// The recorder's view of a partition: file names grouped into recordings, time order and
// disjoint ranges, searches by time, the recorder folder, and files and partitions beyond 4 GiB.
#include "tests/bricks/readers/ext2/ext2fixture.h"
#include "tests/bricks/readers/disk/diskfixture.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/readers/disk/karnvolume.h"
#include "bricks/readers/file/evtcodec.h"
#include "bricks/readers/file/id3codec.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace diskfixture;

namespace {

// Time is in whole seconds, which the volume reports as milliseconds: a tag at 100 makes a
// recording start at 100000.
TIndexChunk tag(uint32_t time, uint64_t offset)
{
    TIndexChunk t;
    t.time = time;
    t.setOffset(offset);
    return t;
}

// With the defaults, times 100, 103 and 106 get offsets 64, 164 and 264; the 64 bytes before the
// first chunk then count as the data file's header.
QByteArray tags(std::initializer_list<uint32_t> times, uint64_t firstOffset = 64, uint64_t step = 100)
{
    QVector<TIndexChunk> records;
    uint64_t offset = firstOffset;
    for (uint32_t t : times) {
        records.append(tag(t, offset));
        offset += step;
    }
    return id3codec::encodeFile(records);
}

QByteArray bytes(qsizetype n, char fill = 'd')
{
    return QByteArray(n, fill);
}

// The folder comes from the caller, not from disk.spec, so a test can ask for another folder than
// the one the disk was built with.
TPartitionInfo partitionOf(const TDisk& disk, const QString& folder)
{
    TPartitionInfo p;
    p.start = disk.spec.partitionStart;
    p.length = disk.spec.fsBytes;
    p.diskSignature = disk.spec.signature;
    p.devicePath = disk.path.toStdString();
    p.recorderFolder = folder;
    return p;
}

// Digits are hexadecimal in either case, without prefix, sign or space; leading zeros are fine and
// values stop at 7FFFFFFF. The extension must match in case and length, but text after a second
// dot is ignored, so 2.vrc3.old is still data.
TEST(KarnVolumeNames, NumbersAndExtensions)
{
    using R = CKarnVolume::eFileRole;
    const struct
    {
        const char* name;
        R role;
        uint32_t number;
    } cases[] = {
        {"1A.vrc3", R::Data, 0x1A},  {"1a.vrc", R::OldData, 0x1A},
        {"00ff.id3", R::Tags, 0xFF}, {"7FFFFFFF.30m", R::Activity, 0x7FFFFFFF},
        {"c.evt", R::Events, 0xC},   {"2.vrc3.old", R::Data, 2},
        {"2.vrc3.", R::Data, 2},     {"80000000.vrc3", R::None, 0},
        {"zz.vrc3", R::None, 0},     {"0x1A.vrc3", R::None, 0},
        {"1A.VRC3", R::None, 0},     {"1A.txt", R::None, 0},
        {"1A", R::None, 0},          {".vrc3", R::None, 0},
        {"1A.vrc33", R::None, 0},    {"-1.vrc3", R::None, 0},
        {"1 .vrc3", R::None, 0},     {"000000000001.id3", R::Tags, 1},
    };
    for (const auto& c : cases) {
        uint32_t number = 0;
        EXPECT_EQ(CKarnVolume::ParseName(QString::fromLatin1(c.name), number), c.role) << c.name;
        if (c.role != R::None) {
            EXPECT_EQ(number, c.number) << c.name;
        }
    }
}

class KarnVolume : public ::testing::Test
{
protected:
    // fill receives the videodata path inside the tree: tree/videodata for "/",
    // tree/store/videodata for "store". Build failures come back in disk.error, so a test has to
    // check that before it opens the volume.
    static TDisk make(const char* name, const std::function<void(const QString& data)>& fill,
                      const QString& folder = QStringLiteral("/"))
    {
        TDiskSpec spec;
        spec.name = name;
        spec.folder = folder;
        return MakeDisk(spec, {}, [&](const QString& tree) {
            fill(folder == QLatin1String("/") ? tree + "/videodata" : tree + "/" + folder + "/videodata");
        });
    }
};

// A recording needs a data file that holds bytes and a usable tag file with the same number;
// events are optional. Numbers are matched by value, so 1B.vrc pairs with 1b.id3.
TEST_F(KarnVolume, FilesGroupIntoRecordings)
{
    const TDisk disk = make("grouping", [](const QString& d) {
        WriteFile(d + "/1A.vrc3", bytes(4000));
        WriteFile(d + "/1A.id3", tags({100, 103, 106}));
        WriteFile(d + "/1A.evt", evtcodec::encodeFile({{101, 0, 1, {{250, "door"}}}}));
        QByteArray old;
        // The older header is two 32-bit words and then as many bytes as the second word says: 8 +
        // 100 = 108. The whole file is 8 + 3000 = 3008 bytes long.
        cByteWriter w(old);
        w.u32(0xA505A5A5);
        w.u32(100);
        old += bytes(3000, 'o');
        WriteFile(d + "/1B.vrc", old);
        WriteFile(d + "/1b.id3", tags({200, 203}, 0, 1000));
        WriteFile(d + "/1E.vrc3.old", bytes(500));
        WriteFile(d + "/1E.id3", tags({300}));
        // Neither of these counts.
        WriteFile(d + "/zz.vrc3", bytes(100));
        WriteFile(d + "/zz.id3", tags({400}));
        WriteFile(d + "/80000000.vrc3", bytes(100));
        WriteFile(d + "/80000000.id3", tags({400}));
        WriteFile(d + "/1C.txt", bytes(10));
        // 1D has no tag file, 1F only an activity file, 20 has empty data, 21 has a tag file of
        // just 23 bytes, and 22.vrc3 is a folder. None of them becomes an entry.
        WriteFile(d + "/1D.vrc3", bytes(100));
        WriteFile(d + "/1F.vrc3", bytes(100));
        WriteFile(d + "/1F.30m", tags({400}));
        WriteFile(d + "/20.vrc3", QByteArray());
        WriteFile(d + "/20.id3", tags({400}));
        WriteFile(d + "/21.vrc3", bytes(100));
        WriteFile(d + "/21.id3", bytes(23));
        WriteFile(d + "/22.vrc3/inside.id3", tags({400}));
    });
    ASSERT_TRUE(disk.error.isEmpty()) << disk.error.toStdString();
    CKarnVolume volume;
    ASSERT_TRUE(volume.Open(partitionOf(disk, "/")));
    EXPECT_TRUE(volume.IsOpened());
    ASSERT_EQ(volume.EntryCount(), 3);
    EXPECT_EQ(volume.Entry(0).number, 0x1Au);
    EXPECT_EQ(volume.Entry(1).number, 0x1Bu);
    EXPECT_EQ(volume.Entry(2).number, 0x1Eu);
    EXPECT_FALSE(volume.IsCurrentFormat());
    EXPECT_TRUE(volume.Entry(0).data->IsCurrentFormat());
    EXPECT_FALSE(volume.Entry(1).data->IsCurrentFormat());
    EXPECT_NE(volume.Entry(0).events, nullptr);
    EXPECT_EQ(volume.Entry(1).events, nullptr);
    EXPECT_EQ(volume.EntryStart(0), 100000u);
    // The last tag stands for three seconds: 106 + 3 = 109, or 109000 in milliseconds.
    EXPECT_EQ(volume.EntryEnd(0), 109000u);

    // Preparing: the current format's header runs to the first tag; the older one is self-sized
    // and the first chunk starts after it, ending where the second begins.
    ASSERT_TRUE(volume.Entry(0).Prepare());
    EXPECT_EQ(volume.Entry(0).data->Header().size(), 64);
    EXPECT_EQ(volume.Entry(0).tag->ChunkLength(2), 4000u - 264u);
    ASSERT_TRUE(volume.Entry(1).Prepare());
    EXPECT_EQ(volume.Entry(1).data->Header().size(), 108);
    EXPECT_EQ(volume.Entry(1).tag->HeaderSize(), 108u);
    // The tag file gives offset 0, which lies inside the header, so the start moves to 108 and the
    // chunk shrinks to 892 bytes.
    EXPECT_EQ(volume.Entry(1).tag->ChunkOffset(0), 108u);
    EXPECT_EQ(volume.Entry(1).tag->ChunkLength(0), 1000u - 108u) << "ends where the second chunk begins";
    EXPECT_EQ(volume.Entry(1).tag->ChunkLength(1), 3008u - 1000u);
}

// Entries are sorted by start, and an end that reaches into the next entry is cut to one
// millisecond before that entry's start. Recordings 1 and 2 overlap by a second; 3 and 4 start
// together.
TEST_F(KarnVolume, OrderClippingAndSearches)
{
    const TDisk disk = make("ordering", [](const QString& d) {
        WriteFile(d + "/1.vrc3", bytes(1000));
        WriteFile(d + "/1.id3", tags({1, 3, 6}));
        WriteFile(d + "/2.vrc3", bytes(1000));
        WriteFile(d + "/2.id3", tags({8, 9}));
        WriteFile(d + "/3.vrc3", bytes(1000));
        WriteFile(d + "/3.id3", tags({20, 23}));
        WriteFile(d + "/4.vrc3", bytes(1000));
        WriteFile(d + "/4.id3", tags({20}));
    });
    ASSERT_TRUE(disk.error.isEmpty()) << disk.error.toStdString();
    // Equal starts go by the data files' change times: "4" changed before "3".
    for (const auto& [file, when] :
         {std::pair{"3.vrc3", "@1600000200"}, std::pair{"4.vrc3", "@1600000100"}}) {
        // The change time is set inside the finished image, because ordinary file calls cannot
        // choose a ctime. This has to happen before Open, which settles the order of the entries.
        const auto r =
            ovtest::run(ext2fixture::Tool("debugfs"),
                        {"-w", "-R", QStringLiteral("set_inode_field /videodata/%1 ctime %2").arg(file, when),
                         disk.DebugfsTarget()});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    CKarnVolume volume;
    ASSERT_TRUE(volume.Open(partitionOf(disk, "/")));
    ASSERT_EQ(volume.EntryCount(), 4);
    const uint32_t numbers[] = {1, 2, 4, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(volume.Entry(i).number, numbers[i]) << i;
    EXPECT_EQ(volume.EntryEnd(0), 7999u) << "[1000, 9000) and [8000, 12000) are made disjoint";
    EXPECT_EQ(volume.EntryEnd(1), 12000u);
    // Recording 4 has its only tag at 20 s, where 3 starts too, so its end falls to 19999, below
    // its own start. It covers no time, and a search for 20000 finds entry 3.
    EXPECT_EQ(volume.EntryEnd(2), 19999u);
    for (int i = 1; i < 4; ++i)
        EXPECT_LT(volume.EntryEnd(i - 1), volume.EntryStart(i));

    // Ends are exclusive: entry 0 ends at 7999, so 7998 is inside it and 7999 is in none. The
    // after and before searches skip the entry that holds the time, so 1000 gives 0, 1 and -1,
    // where -1 means no entry.
    const struct
    {
        uint64_t t;
        int32_t in, after, before;
    } cases[] = {
        {500, -1, 0, -1},  {1000, 0, 1, -1},   {7998, 0, 1, -1},   {7999, -1, 1, 0},
        {8000, 1, 2, 0},   {12000, -1, 2, 1},  {15000, -1, 2, 1},  {20000, 3, -1, 2},
        {25999, 3, -1, 2}, {26000, -1, -1, 3}, {90000, -1, -1, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(volume.FindEntry(c.t), c.in) << c.t;
        EXPECT_EQ(volume.FindEntryAfter(c.t), c.after) << c.t;
        EXPECT_EQ(volume.FindEntryBefore(c.t), c.before) << c.t;
    }
}

// The folder name is matched exactly, case included, and a search from the root does not descend
// into subfolders. After a failed Open the volume has no entries.
TEST_F(KarnVolume, RecorderFolderAtTheRootOrInASubFolder)
{
    const TDisk disk = make(
        "subfolder",
        [](const QString& d) {
            WriteFile(d + "/5.vrc3", bytes(1000));
            WriteFile(d + "/5.id3", tags({50}));
        },
        "store");
    ASSERT_TRUE(disk.error.isEmpty()) << disk.error.toStdString();
    const struct
    {
        const char* folder;
        bool opens;
    } cases[] = {{"store", true}, {"/", false}, {"Store", false}, {"missing", false}};
    for (const auto& c : cases) {
        CKarnVolume volume;
        EXPECT_EQ(volume.Open(partitionOf(disk, c.folder)), c.opens) << c.folder;
        EXPECT_EQ(volume.IsOpened(), c.opens) << c.folder;
        EXPECT_EQ(volume.EntryCount(), c.opens ? 1 : 0) << c.folder;
    }
}

// 6 has no tags, 7 has no data, and the activity file of 8 does not replace a tag file. Open then
// fails instead of giving an empty volume.
TEST_F(KarnVolume, NoCompleteRecordingIsNoRecorderVolume)
{
    const TDisk disk = make("incomplete", [](const QString& d) {
        WriteFile(d + "/6.vrc3", bytes(1000));
        WriteFile(d + "/7.id3", tags({70}));
        WriteFile(d + "/8.30m", tags({80}));
        WriteFile(d + "/8.vrc3", bytes(1000));
    });
    ASSERT_TRUE(disk.error.isEmpty()) << disk.error.toStdString();
    CKarnVolume volume;
    EXPECT_FALSE(volume.Open(partitionOf(disk, "/")));
    EXPECT_FALSE(volume.IsOpened());
    EXPECT_EQ(volume.EntryCount(), 0);
}

// A partition that starts past 4 GiB holding a data file of more than 4 GiB (sparse), whose chunks
// lie beyond 4 GiB: offsets are 64-bit from the partition table to the chunk.
TEST_F(KarnVolume, PartitionsAndDataFilesBeyondFourGiB)
{
    // This is 1000 bytes into a 4096-byte block. Chunk 1 ends at 4000 within that block, and chunk
    // 2 runs from 4000 to 6000, so reading it crosses a block boundary.
    const uint64_t far = (4ull << 30) + 1000;
    const QByteArray header = bytes(512, 'h');
    const QByteArray chunk1 = bytes(3000, '1');
    const QByteArray chunk2 = bytes(2000, '2');
    TDiskSpec spec;
    spec.name = "beyond4g";
    spec.blockSize = 4096;
    spec.fsBytes = 16ull << 20;
    // 5 GiB is sector 10485760, which fits the 32-bit sector field of the MBR although the byte
    // offset does not fit 32 bits.
    spec.partitionStart = 5ull << 30;
    const TDisk disk = MakeDisk(spec, {}, [&](const QString& tree) {
        const QString d = tree + "/videodata";
        WriteFile(d + "/9.id3", id3codec::encodeFile({tag(10, 512), tag(13, far), tag(16, far + 3000)}));
        QFile data(d + "/9.vrc3");
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(header);
        data.seek(qint64(far));
        data.write(chunk1 + chunk2);
    });
    ASSERT_TRUE(disk.error.isEmpty()) << disk.error.toStdString();
    CKarnVolume volume;
    ASSERT_TRUE(volume.Open(partitionOf(disk, "/"))) << volume.ErrorText().toStdString();
    ASSERT_EQ(volume.EntryCount(), 1);
    TDiskEntry& entry = volume.Entry(0);
    ASSERT_TRUE(entry.Prepare());
    EXPECT_EQ(entry.data->Size(), far + 5000);
    EXPECT_EQ(entry.data->Header(), header);
    // This chunk spans the hole and is itself longer than 4 GiB: 4294968296 - 512 = 4294967784.
    EXPECT_EQ(entry.tag->ChunkLength(0), far - 512);
    EXPECT_EQ(entry.tag->ChunkOffset(1), far);
    EXPECT_EQ(entry.tag->ChunkLength(1), 3000u);
    EXPECT_EQ(entry.tag->ChunkLength(2), 2000u);
    QByteArray got(3000, '\0');
    ASSERT_TRUE(entry.data->ReadAt(entry.tag->ChunkOffset(1),
                                   std::span<uint8_t>(reinterpret_cast<uint8_t*>(got.data()), 3000)));
    EXPECT_EQ(got, chunk1);
    // The buffer still holds '1' bytes here, so the comparison passes only if the second read
    // replaces all 2000.
    got.resize(2000);
    ASSERT_TRUE(entry.data->ReadAt(entry.tag->ChunkOffset(2),
                                   std::span<uint8_t>(reinterpret_cast<uint8_t*>(got.data()), 2000)));
    EXPECT_EQ(got, chunk2);
}

} // namespace
