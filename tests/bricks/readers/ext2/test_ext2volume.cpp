// The ext2/ext3 reader against debugfs on images made by mke2fs: listings, block maps at the
// indirect boundaries, file bytes at odd offsets, holes, and the refusal of what it cannot read.
#include "tests/bricks/readers/ext2/ext2fixture.h"

#include "bricks/readers/ext2/ext3folderfile.h"
#include "bricks/readers/ext2/partitionscaner.h"

#include <gtest/gtest.h>
#include <map>
#include <QFile>
#include <QRegularExpression>
#include <set>

using namespace ext2fixture;

namespace {

// Fills in only the fields that differ between images; partition start, signature, uuid, label and
// the standard tree keep the defaults of TImageSpec. The name must be unique, because Image()
// makes an image once per process and name: a second spec with the same name would not get an
// image of its own.
TImageSpec spec(const char* name, const char* type, int blockSize, uint64_t fsBytes, QStringList options = {})
{
    TImageSpec s;
    s.name = QString::fromLatin1(name);
    s.fsType = QString::fromLatin1(type);
    s.blockSize = blockSize;
    s.fsBytes = fsBytes;
    s.mkfsOptions = options;
    return s;
}

// The order matters: Ext2Reader takes entry 1 and patches it at offsets that hold only for 1 KiB
// blocks. The names become test name suffixes, so they keep to letters, digits and underscores.
// Without the filetype feature the directory records carry no file type, so the reader has to tell
// folders from files by the inode.
const TImageSpec kImages[] = {
    spec("ext3_1k", "ext3", 1024, 6u << 20),
    spec("ext2_1k", "ext2", 1024, 4u << 20),
    spec("ext2_2k_untyped", "ext2", 2048, 4u << 20, {"-O", "^filetype"}),
    spec("ext2_4k", "ext2", 4096, 4u << 20),
    spec("ext2_1k_rev0", "ext2", 1024, 4u << 20, {"-r", "0"}),
};

bool haveE2fsprogs()
{
    return !Tool("mke2fs").isEmpty() && !Tool("debugfs").isEmpty();
}

// The data blocks of debugfs's "stat" listing: logical index -> physical block, holes left out.
std::map<uint64_t, uint32_t> statBlockMap(const QByteArray& stat)
{
    // Ranges are expanded index by index: "(12-15):500-503" gives 12 -> 500 up to 15 -> 503,
    // counted from the first physical block alone. Entries for the indirect blocks, such as
    // "(IND):499", do not match because the pattern wants digits in the brackets. Output without a
    // block list gives an empty map, which the callers must check for.
    std::map<uint64_t, uint32_t> map;
    const QString text = QString::fromLatin1(stat);
    const qsizetype from = text.indexOf(QStringLiteral("BLOCKS:"));
    const qsizetype to = text.indexOf(QStringLiteral("TOTAL:"));
    static const QRegularExpression item(QStringLiteral(R"(\((\d+)(?:-(\d+))?\):(\d+)(?:-(\d+))?)"));
    auto it = item.globalMatch(text.mid(from, to - from));
    while (it.hasNext()) {
        auto m = it.next();
        const uint64_t first = m.captured(1).toULongLong();
        const uint64_t last = m.captured(2).isEmpty() ? first : m.captured(2).toULongLong();
        const uint32_t physical = m.captured(3).toUInt();
        for (uint64_t i = first; i <= last; ++i)
            map[i] = physical + uint32_t(i - first);
    }
    return map;
}

// Names paired with inode numbers, held as sets so that two listings compare equal whatever order
// their records came in.
struct TListed
{
    std::set<std::pair<QString, uint32_t>> files, folders;
};

// Parses lines such as "/12/040755/0/0/rec2//". The leading slash makes field 0 empty, so the
// inode is field 1, the octal mode field 2 and the name field 5. Other lines split into fewer than
// seven fields and are passed over. Mode "04" is a folder and "10" a regular file; symbolic links
// and devices go in neither set. The entries "." and ".." count as folders.
TListed debugfsListing(const TImage& image, const QString& dir)
{
    TListed out;
    const auto r = Debugfs(image, QStringLiteral("ls -p \"%1\"").arg(dir));
    for (const QByteArray& line : r.out.split('\n')) {
        const QList<QByteArray> f = line.split('/');
        if (f.size() < 7)
            continue;
        const uint32_t inode = f[1].toUInt();
        const QString name = QString::fromLatin1(f[5]);
        if (f[2].startsWith("04"))
            out.folders.insert({name, inode});
        else if (f[2].startsWith("10"))
            out.files.insert({name, inode});
    }
    return out;
}

// Runs each test once per entry of kImages, with the image made and the volume already open.
class Ext2Images : public ::testing::TestWithParam<TImageSpec>
{
protected:
    void SetUp() override
    {
        // The tools are checked first because making the image needs mke2fs. A skip or a failed
        // assertion in SetUp keeps the test body from running, so the tests can use image and
        // volume without checking them.
        if (!haveE2fsprogs())
            GTEST_SKIP() << "e2fsprogs (mke2fs, debugfs) not installed";
        image = &Image(GetParam());
        ASSERT_TRUE(image->error.isEmpty()) << image->error.toStdString();
        ASSERT_TRUE(volume.Open(PartitionOf(*image))) << volume.ErrorText().toStdString();
    }

    QByteArray dump(const QString& path)
    {
        const QString out = ovtest::tempDir() + "/dump.bin";
        // A file left by an earlier dump is removed first. If debugfs then fails, the open fails
        // too and the result is empty, instead of another image's bytes that could pass for the
        // right ones.
        QFile::remove(out);
        Debugfs(*image, QStringLiteral("dump \"%1\" \"%2\"").arg(path, out));
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    const TImage* image = nullptr;
    CPlainVolume volume;
};

TEST_P(Ext2Images, ScannerFindsTheRecorderFoldersAndNamesTheVolume)
{
    CExt3PartitionScaner scanner;
    ASSERT_TRUE(scanner.Open(PartitionOf(*image))) << scanner.ErrorText().toStdString();
    EXPECT_EQ(scanner.BlockSize(), uint32_t(GetParam().blockSize));
    EXPECT_EQ(scanner.VolumeName(), GetParam().label);
    EXPECT_EQ(scanner.UuidText(), UuidHex(GetParam().uuid));
    // "VideoData" in rec3 differs only in case and does not count.
    EXPECT_EQ(scanner.Folders(), QStringList({"/", "rec2"}));
    // The root folder is listed as "/", while the others go by their bare name without a slash.
    EXPECT_TRUE(scanner.HasFolder("rec2"));
    EXPECT_FALSE(scanner.HasFolder("rec3"));
}

TEST_P(Ext2Images, ListingsAgreeWithDebugfs)
{
    for (const QString dir : {"/", "/videodata", "/rec2/videodata", "/rec3", "/lost+found"}) {
        SCOPED_TRACE(dir.toStdString());
        const TListed expected = debugfsListing(*image, dir);
        // Even a folder without subfolders lists "." and "..", so an empty set means that debugfs
        // failed, not that the folder is empty. The file set may well be empty, as in
        // "/lost+found".
        ASSERT_FALSE(expected.folders.empty());
        CExt3FolderFile folder(&volume, LookupInode(volume, dir));
        ASSERT_TRUE(folder.Rewind());
        QList<TExt3FolderEntry> files, folders;
        ASSERT_TRUE(folder.ListEntries(kExt2FileTypeRegular, files));
        ASSERT_TRUE(folder.ListEntries(kExt2FileTypeFolder, folders));
        TListed ours;
        for (const auto& e : files)
            ours.files.insert({e.name, e.inode});
        for (const auto& e : folders)
            ours.folders.insert({e.name, e.inode});
        EXPECT_EQ(ours.files, expected.files);
        EXPECT_EQ(ours.folders, expected.folders);
    }
}

TEST_P(Ext2Images, BlockMapsAgreeWithDebugfsAcrossTheIndirectRanges)
{
    // Block numbers take 4 bytes, so p is the number of pointers in one indirect block: 256 with 1
    // KiB blocks, 1024 with 4 KiB.
    const uint64_t p = uint64_t(GetParam().blockSize) / 4;
    for (const QString path : {"/videodata/1a.vrc3", "/sparse.bin"}) {
        SCOPED_TRACE(path.toStdString());
        const auto expected = statBlockMap(Debugfs(*image, QStringLiteral("stat \"%1\"").arg(path)).out);
        ASSERT_FALSE(expected.empty());
        // A second opinion from debugfs: its "blocks" request lists the inode's blocks without
        // their logical index. A word that is not a number becomes 0, which does no harm since
        // block 0 is not looked up here.
        std::set<uint32_t> listed;
        for (const QByteArray& word :
             Debugfs(*image, QStringLiteral("blocks \"%1\"").arg(path)).out.simplified().split(' '))
            listed.insert(word.toUInt());

        CExt3File file(&volume, LookupInode(volume, path));
        ASSERT_TRUE(file.Rewind());
        uint64_t mapped = 0;
        for (uint64_t i = 0; i < file.BlockCount(); ++i) {
            uint32_t block = 0;
            ASSERT_TRUE(file.MapBlock(i, block)) << "index " << i;
            auto it = expected.find(i);
            // A hole is a successful mapping to block 0, not an error. Asserting instead of
            // expecting stops at the first mismatch; with 4 KiB blocks the sparse file has over a
            // million indices.
            ASSERT_EQ(block, it == expected.end() ? 0u : it->second) << "index " << i;
            if (block != 0) {
                ++mapped;
                EXPECT_TRUE(listed.count(block)) << "index " << i;
            }
        }
        // The loop ends at BlockCount(), so a block that debugfs lists beyond it would show up
        // only as a difference in these counts.
        EXPECT_EQ(mapped, expected.size());
        uint32_t block = 0;
        EXPECT_FALSE(file.MapBlock(file.BlockCount(), block));
    }
    // The sparse file has data on both sides of every boundary, up to the triple-indirect range.
    const auto sparse = statBlockMap(Debugfs(*image, "stat /sparse.bin").out);
    // With 1 KiB blocks these are 11 (last direct), 12 and 267 (single-indirect range), 268 and
    // 65803 (double-indirect range) and 65804 (first triple-indirect).
    for (uint64_t index :
         std::initializer_list<uint64_t>{11, 12, 12 + p - 1, 12 + p, 12 + p + p * p - 1, 12 + p + p * p})
        EXPECT_TRUE(sparse.count(index)) << "fixture lacks block " << index;
}

TEST_P(Ext2Images, BytesAtOddOffsetsAgreeWithDebugfsDump)
{
    const QString path = "/videodata/1a.vrc3";
    const QByteArray expected = dump(path);
    ASSERT_EQ(expected.size(), 300000);
    CExt3File file(&volume, LookupInode(volume, path));
    ASSERT_TRUE(file.Rewind());
    ASSERT_EQ(file.Size(), uint64_t(expected.size()));
    const uint64_t bs = uint64_t(GetParam().blockSize), p = bs / 4;
    struct TRead
    {
        uint64_t at, count;
    };
    // Chosen around the block borders: across the first one, across the step from direct to
    // indirect blocks, two whole aligned blocks, and reads that end exactly at the end of the
    // file. The fifth starts 7 bytes before the double-indirect range and covers three whole
    // blocks and 7 bytes more.
    const TRead reads[] = {
        {0, 1},           {1, 1022},     {bs - 1, 3}, {12 * bs - 5, 10}, {(12 + p) * bs - 7, 3 * bs + 14},
        {5 * bs, 2 * bs}, {777, 123457}, {299999, 1}, {299000, 1000}};
    for (const auto& r : reads) {
        // Only the double-indirect read depends on this. With 1 KiB blocks it starts at 268 * 1024
        // - 7 = 274425 and fits in the 300000 bytes; with 2 KiB blocks it would start at 1073145
        // and is left out.
        if (r.at + r.count > file.Size())
            continue;
        SCOPED_TRACE(testing::Message() << "at " << r.at << " count " << r.count);
        QByteArray got(qsizetype(r.count), '\0');
        ASSERT_TRUE(file.Seek(r.at));
        size_t n = 0;
        ASSERT_TRUE(file.Read(got.data(), got.size(), n));
        ASSERT_EQ(n, r.count);
        EXPECT_EQ(got, expected.mid(qsizetype(r.at), qsizetype(r.count)));
        EXPECT_EQ(file.Position(), r.at + r.count);
    }

    // The whole file, in one read, compared with debugfs's copy by cmp.
    ASSERT_TRUE(file.Rewind());
    QByteArray all(expected.size(), '\0');
    ASSERT_TRUE(file.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(all.data()), all.size())));
    const QString ours = ovtest::tempDir() + "/ours.bin";
    QFile out(ours);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(all);
    // Closing flushes the buffered bytes to disk; cmp runs as another process and would otherwise
    // see a short file.
    out.close();
    QFile::remove(ovtest::tempDir() + "/theirs.bin");
    Debugfs(*image, QStringLiteral("dump \"%1\" \"%2\"").arg(path, ovtest::tempDir() + "/theirs.bin"));
    const auto cmp = ovtest::run("cmp", {ours, ovtest::tempDir() + "/theirs.bin"});
    EXPECT_EQ(cmp.exitCode, 0) << cmp.out.toStdString();
}

TEST_P(Ext2Images, HolesReadAsZerosAndDataAroundThemIsExact)
{
    const int bs = GetParam().blockSize;
    QFile source(image->tree + "/sparse.bin");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    CExt3File file(&volume, LookupInode(volume, "/sparse.bin"));
    ASSERT_TRUE(file.Rewind());
    ASSERT_EQ(file.Size(), SparseFileSize(bs));
    // With 4 KiB blocks the file passes 4 GiB, so offsets cut to 32 bits would show up in the
    // reads below.
    if (bs == 4096) {
        EXPECT_GT(file.Size(), 4ull << 30);
    }

    // Around each data block: the last bytes of the block before it (a hole or data) and into the next.
    for (uint64_t index : SparseDataBlocks(bs)) {
        // Block 0 has nothing before it, and 0 - 9 would wrap around in unsigned arithmetic. For
        // block 12 with 1 KiB blocks the read starts at 12279 and takes 2068 bytes, ending 11
        // bytes into block 14: two whole blocks with a partial one on either side.
        const uint64_t at = index == 0 ? 0 : index * bs - 9;
        const uint64_t count = std::min<uint64_t>(2 * bs + 20, file.Size() - at);
        SCOPED_TRACE(testing::Message() << "block " << index);
        ASSERT_TRUE(source.seek(qint64(at)));
        const QByteArray expected = source.read(qint64(count));
        // Filled with 0x55 so that bytes the reader leaves untouched cannot pass for the zeros of
        // a hole.
        QByteArray got(qsizetype(count), '\x55');
        ASSERT_TRUE(file.Seek(at));
        ASSERT_TRUE(file.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(got.data()), got.size())));
        EXPECT_EQ(got, expected);
    }
    // A long stretch of holes between two data blocks, read whole-block-wise.
    const uint64_t p = uint64_t(bs) / 4;
    // Covers blocks 14 to p + 9, which is 14 to 265 with 1 KiB blocks. That stays inside the
    // single-indirect range and stops short of the data in its last block, 12 + p - 1 = 267.
    QByteArray zeros(qsizetype((p - 4) * bs), '\x55');
    ASSERT_TRUE(file.Seek(14ull * bs));
    ASSERT_TRUE(file.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(zeros.data()), zeros.size())));
    EXPECT_EQ(zeros.count('\0'), zeros.size());
}

INSTANTIATE_TEST_SUITE_P(Mke2fs, Ext2Images, ::testing::ValuesIn(kImages),
                         [](const auto& info) { return info.param.name.toStdString(); });

// Tests that damage one known image. Each test gets the whole disk in memory, from the MBR on,
// patches it there and opens the patched copy, so the image file shared with other tests stays as
// it was made.
class Ext2Reader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveE2fsprogs())
            GTEST_SKIP() << "e2fsprogs (mke2fs, debugfs) not installed";
        image = &Image(kImages[1]);
        ASSERT_TRUE(image->error.isEmpty()) << image->error.toStdString();
        QFile f(image->path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }

    // Opens the image's bytes, patched by the test, from memory.
    bool openPatched(CExt3Volume& volume)
    {
        // The drive gets its own copy, so a test can restore or patch bytes again without changing
        // a volume opened before.
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        return volume.Open(PartitionOf(*image), std::make_unique<CMemoryDrive>(std::move(copy)));
    }

    // Stores little-endian, the byte order of ext2 on disk. The offset counts from the start of
    // the disk, not of the partition, and must lie within bytes.
    void put32(uint64_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[qsizetype(at + i)] = char(v >> (8 * i));
    }
    void put16(uint64_t at, uint16_t v)
    {
        bytes[qsizetype(at)] = char(v);
        bytes[qsizetype(at + 1)] = char(v >> 8);
    }

    // The drive offset of an inode's first byte.
    uint64_t inodeOffset(CExt3Volume& volume, uint32_t inode)
    {
        // Inodes are numbered from 1, hence the subtraction before the division into group and
        // slot. With 512 inodes per group, inode 513 is slot 0 of group 1. The result indexes
        // bytes directly, so the volume must be opened on the same layout.
        const auto& sb = volume.Superblock();
        CGroupDescriptor group;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(volume.GroupDescriptor((inode - 1) / sb.inodesPerGroup, group));
        return group.inodeTableOffset +
               uint64_t((inode - 1) % sb.inodesPerGroup) * sb.inodeSize;
    }

    const TImage* image = nullptr;
    QByteArray bytes;
};

TEST_F(Ext2Reader, SequentialReadsContinueAndTheEndFlagHolds)
{
    CPlainVolume volume;
    ASSERT_TRUE(volume.Open(PartitionOf(*image)));
    CExt3File file(&volume, LookupInode(volume, "/videodata/1a.id3"));
    QByteArray source = QByteArray(72, '\0');
    for (int i = 0; i < 72; ++i)
        source[i] = char(PatternByte(2, uint64_t(i)));

    char buf[100];
    size_t n = 0;
    EXPECT_FALSE(file.Read(buf, 8, n)) << "a file is rewound before its first read";
    ASSERT_TRUE(file.Rewind());
    ASSERT_TRUE(file.Read(buf, 8, n));
    ASSERT_TRUE(file.Read(buf + 8, 10, n));
    EXPECT_EQ(file.Position(), 18u);
    EXPECT_EQ(QByteArray(buf, 18), source.left(18));

    ASSERT_TRUE(file.Read(buf, 72 - 18, n));
    EXPECT_EQ(n, 54u);
    EXPECT_EQ(QByteArray(buf, 54), source.mid(18));
    // Reading exactly up to the end does not set the flag; only an attempt to go past it does.
    EXPECT_FALSE(file.AtEnd());

    ASSERT_TRUE(file.Rewind());
    ASSERT_TRUE(file.Seek(70));
    // 70 + 3 exceeds the size of 72, and the request is refused as a whole: the two bytes that
    // remain are not delivered either.
    ASSERT_TRUE(file.Read(buf, 3, n)) << "one byte past the end is not an error...";
    EXPECT_EQ(n, 0u) << "...but transfers nothing";
    EXPECT_TRUE(file.AtEnd());
    EXPECT_FALSE(file.Read(buf, 1, n)) << "every later read fails until a rewind";
    ASSERT_TRUE(file.Rewind());
    EXPECT_TRUE(file.Read(buf, 1, n));

    // A position must lie below the size, so 71 is the last valid one here and an empty file has
    // none, not even 0.
    EXPECT_FALSE(file.Seek(72));
    EXPECT_TRUE(file.Seek(71));
    CExt3File empty(&volume, LookupInode(volume, "/videodata/1a.evt"));
    ASSERT_TRUE(empty.Rewind());
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_FALSE(empty.Seek(0));
}

TEST_F(Ext2Reader, AHoleReadsAsZerosNeverAsThePartitionsFirstBlock)
{
    CPlainVolume volume;
    ASSERT_TRUE(volume.Open(PartitionOf(*image)));
    const uint32_t inode = LookupInode(volume, "/videodata/1a.vrc3");
    const uint64_t node = inodeOffset(volume, inode);
    // Block 0 of the partition gets bytes of its own; then the file's first pointer becomes a hole
    // and its second one names a block past the end of the file system.
    for (int i = 0; i < 1024; ++i)
        bytes[qsizetype(image->spec.partitionStart + i)] = char(0xA5);
    // The block pointers start at byte 40 of the inode, 4 bytes each, so 40 is logical block 0 and
    // 44 block 1. The file system has 4096 blocks, far fewer than the second value names.
    // Overwriting block 0 of the partition leaves the superblock intact, since that starts at byte
    // 1024.
    put32(node + 40, 0);
    put32(node + 44, 0x7FFFFFF0);

    CPlainVolume patched;
    ASSERT_TRUE(openPatched(patched)) << patched.ErrorText().toStdString();
    CExt3File file(&patched, inode);
    ASSERT_TRUE(file.Rewind());
    // Three outcomes can be told apart: 0x55 was never written, 0xA5 came from block 0 of the
    // partition, and zero is the hole read correctly.
    QByteArray first(1024, '\x55');
    ASSERT_TRUE(file.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(first.data()), first.size())));
    EXPECT_EQ(first.count('\0'), 1024);
    uint32_t block = 1;
    EXPECT_FALSE(file.MapBlock(1, block)) << "a pointer outside the file system is an error";
    size_t n = 0;
    EXPECT_FALSE(file.Read(first.data(), 10, n));
    EXPECT_EQ(file.Position(), 1024u) << "a failed read keeps the position";
}

TEST_F(Ext2Reader, AMalformedDirectoryRecordEndsItsBlockAndEmptySlotsAreSkipped)
{
    CPlainVolume volume;
    ASSERT_TRUE(volume.Open(PartitionOf(*image)));
    CExt3FolderFile root(&volume, kRootInode);
    ASSERT_TRUE(root.Rewind());
    uint32_t block = 0;
    ASSERT_TRUE(root.MapBlock(0, block));
    const uint64_t at = image->spec.partitionStart + uint64_t(block) * 1024;
    // The drive offsets of the root's records, in directory order, with their names.
    std::vector<std::pair<uint64_t, QByteArray>> records;
    for (uint64_t off = 0; off < 1024;) {
        const uint64_t rec = at + off;
        // A record holds the inode in bytes 0 to 3, its own length in 4 and 5, the name length in
        // 6 and the name from 8. The casts keep a char above 127 from being sign-extended. The
        // last record's length reaches the block's end, which brings the loop to exactly 1024.
        const uint16_t length = uint8_t(bytes[qsizetype(rec + 4)]) | uint8_t(bytes[qsizetype(rec + 5)]) << 8;
        records.push_back({rec, bytes.mid(qsizetype(rec + 8), uint8_t(bytes[qsizetype(rec + 6)]))});
        off += length;
    }
    // The cases patch record 3 and need records after it, to show whether the walk stopped there
    // or went on.
    ASSERT_GE(records.size(), 6u);
    auto names = [&](QList<TExt3FolderEntry> list) {
        QStringList out;
        for (const auto& e : list)
            out << e.name;
        return out;
    };
    const QByteArray good = bytes;
    // A bad length loses the way to the next record, so record 3 and all after it in the block are
    // dropped and three remain. A bad inode number leaves the length usable, so only that one
    // record is missing.
    const struct
    {
        const char* what;
        int record;
        int field; // 0: inode, 4: record length
        uint32_t value;
        size_t listed; // records listed before the walk of the block ends
        bool skipsOne;
    } cases[] = {
        {"record length 0", 3, 4, 0, 3, false},
        {"record length 6", 3, 4, 6, 3, false},
        {"record length not a multiple of 4", 3, 4, 14, 3, false},
        {"record length past the block", 3, 4, 2000, 3, false},
        {"an empty slot", 3, 0, 0, records.size(), true},
        {"an inode beyond the file system's", 3, 0, 0x7FFFFFFF, records.size(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes = good;
        const uint64_t rec = records[size_t(c.record)].first + uint64_t(c.field);
        if (c.field == 4)
            put16(rec, uint16_t(c.value));
        else
            put32(rec, c.value);
        CPlainVolume patched;
        ASSERT_TRUE(openPatched(patched));
        CExt3FolderFile folder(&patched, kRootInode);
        ASSERT_TRUE(folder.Rewind());
        QList<TExt3FolderEntry> all;
        // Both calls add to the same list, and both must succeed despite the damage. Files come
        // after folders there, so the directory order is lost and both sides are sorted before
        // comparing.
        ASSERT_TRUE(folder.ListEntries(kExt2FileTypeFolder, all));
        ASSERT_TRUE(folder.ListEntries(kExt2FileTypeRegular, all));
        QStringList expected;
        for (size_t i = 0; i < c.listed; ++i) {
            if (!(c.skipsOne && int(i) == c.record))
                expected << QString::fromLatin1(records[i].second);
        }
        QStringList got = names(all);
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected);
    }
}

TEST_F(Ext2Reader, DamagedOrForeignSuperblocksAreRefusedWithAReason)
{
    const uint64_t sb = image->spec.partitionStart + 1024;
    // Offsets count from the superblock. The width matters: a 4-byte write to the magic or the
    // inode size would also overwrite the field behind it. The incompatible feature values keep
    // bit 0x2, which the intact image has too, and add one bit to it.
    const struct
    {
        const char* what;
        uint64_t at;
        int width;
        uint32_t value;
        const char* reason;
    } cases[] = {
        {"magic", 56, 2, 0x1234, "magic"},
        {"log block size", 24, 4, 7, "block size"},
        {"blocks per group 0", 32, 4, 0, "blocks per group"},
        {"inodes per group 0", 40, 4, 0, "inodes per group"},
        {"blocks beyond the partition", 4, 4, 5000, "larger than its partition"},
        {"inodes beyond the groups", 0, 4, 0x7FFFFFFF, "inodes do not fit"},
        {"first data block", 20, 4, 0, "first data block"},
        {"inode size", 88, 2, 100, "inode size"},
        {"extra inode size", 100, 4, 0x40, "extra_isize"},
        {"flexible block groups", 96, 4, 0x202, "flex_bg"},
        {"extents", 96, 4, 0x42, "extents"},
        {"64-bit block numbers", 96, 4, 0x82, "64bit"},
        {"unknown incompatible feature", 96, 4, 0x40000002, "unknown 0x40000000"},
        {"revision", 76, 4, 7, "revision"},
    };
    const QByteArray good = bytes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bytes = good;
        if (c.width == 2)
            put16(sb + c.at, uint16_t(c.value));
        else
            put32(sb + c.at, c.value);
        CPlainVolume volume;
        EXPECT_FALSE(openPatched(volume));
        // Checking the reason shows that the patched field caused the refusal and not some other
        // check.
        EXPECT_TRUE(volume.ErrorText().contains(QLatin1String(c.reason))) << volume.ErrorText().toStdString();
    }

    // A group whose inode table lies outside the file system: the root inode cannot be read.
    bytes = good;
    // With 1 KiB blocks the group descriptors start at byte 2048 of the partition, and the inode
    // table's block number is at byte 8 of each. The first group holds the root inode.
    put32(image->spec.partitionStart + 2048 + 8, 0x00FFFFFF);
    CPlainVolume volume;
    EXPECT_FALSE(openPatched(volume));
    EXPECT_TRUE(volume.ErrorText().contains("root")) << volume.ErrorText().toStdString();
}

TEST_F(Ext2Reader, AnExt4FileSystemIsRefused)
{
    TImageSpec s = spec("ext4_1k", "ext4", 1024, 4u << 20);
    const TImage& ext4 = Image(s);
    ASSERT_TRUE(ext4.error.isEmpty()) << ext4.error.toStdString();
    CExt3PartitionScaner scanner;
    EXPECT_FALSE(scanner.Open(PartitionOf(ext4)));
    const QString reason = scanner.ErrorText();
    // All three names must be in one message, so the reader has to gather the unsupported features
    // instead of stopping at the first.
    for (const char* feature : {"extents", "64bit", "flex_bg"})
        EXPECT_TRUE(reason.contains(QLatin1String(feature))) << reason.toStdString();
}

TEST_F(Ext2Reader, TheBaseVolumeAcceptsNothingAndAScannerOnAnEmptyDiskFindsNoFolders)
{
    // Without an override of OnOpened(), as CPlainVolume has, even an intact image is refused, and
    // with a reason.
    CExt3Volume base;
    EXPECT_FALSE(base.Open(PartitionOf(*image)));
    EXPECT_FALSE(base.ErrorText().isEmpty());

    TImageSpec s = spec("empty_1k", "ext2", 1024, 2u << 20);
    s.standardTree = false;
    const TImage& empty = Image(s);
    ASSERT_TRUE(empty.error.isEmpty()) << empty.error.toStdString();
    CExt3PartitionScaner scanner;
    ASSERT_TRUE(scanner.Open(PartitionOf(empty))) << scanner.ErrorText().toStdString();
    EXPECT_TRUE(scanner.Folders().isEmpty());
    // The spec still carries its default uuid, yet the scanner gives no text for it when it has
    // found no folder.
    EXPECT_TRUE(scanner.UuidText().isEmpty());
}

} // namespace
