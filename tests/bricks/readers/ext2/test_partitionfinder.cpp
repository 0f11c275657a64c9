// Finding a recorder partition by its name "signature:uuid@folder" over disk images: primary and
// logical partitions, partitions beyond 4 GiB, drives that cannot be opened, and the images named
// in OSTROVID_DISK_IMAGES.
#include "tests/bricks/readers/ext2/ext2fixture.h"

#include "platform/rawdrive/drivelist.h"
#include "bricks/readers/ext2/ext3file.h"
#include "bricks/readers/ext2/partitionfinder.h"
#include "bricks/readers/ext2/partitionscaner.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ext2fixture;

namespace {

// The letters matter: upper-casing this UUID gives a different text, which the exact-comparison
// case in the name table relies on.
const QString kUuidA = QStringLiteral("0123abcd-4567-89ef-0123-456789abcdef");
const QString kUuidB = QStringLiteral("fedcba98-7654-3210-fedc-ba9876543210");
const QString kUuidB2 = QStringLiteral("11111111-2222-3333-4444-555555555555");

// Sets just the name and UUID; the tests count on the defaults of TImageSpec for the rest, a disk
// signature of 00c0ffee and a partition starting at 1 MiB.
TImageSpec diskA()
{
    TImageSpec s;
    s.name = QStringLiteral("disk_a");
    s.uuid = kUuidA;
    return s;
}

// A drive partitioned by sfdisk: an NTFS-type primary, then an extended partition with two
// logical ext2 partitions, the first holding "store/videodata", the second no recorder folder.
struct TDiskB
{
    QString path;
    QString error;
};

const TDiskB& diskB()
{
    // Built once, on the first call, and shared by the tests of this process after that. A failed
    // tool leaves its message in `error`, which SetUp asserts on, so a broken image is reported
    // instead of searched.
    static TDiskB disk = [] {
        TDiskB d;
        const QString dir = ovtest::tempDir() + "/disk_b";
        QDir().mkpath(dir + "/tree1/store/videodata");
        QDir().mkpath(dir + "/tree2/nothing");
        QFile(dir + "/tree1/store/videodata/1.vrc3").open(QIODevice::WriteOnly);
        d.path = dir + "/disk.img";
        QFile img(d.path);
        img.open(QIODevice::WriteOnly);
        img.resize(20ll << 20);
        img.close();
        // sfdisk reads the types as hexadecimal. The logical partitions cover sectors 6144 to
        // 14335 and 16384 to 24575; the gaps ahead of them leave room for the extended boot
        // records that describe them.
        const QByteArray script = "label: dos\nlabel-id: 0x0badcafe\nunit: sectors\n"
                                  "start=2048, size=2048, type=7\n"
                                  "start=4096, size=32768, type=5\n"
                                  "start=6144, size=8192, type=83\n"
                                  "start=16384, size=8192, type=83\n";
        auto r = ovtest::run(Tool("sfdisk"), {"-q", d.path}, 60000, script);
        if (r.exitCode != 0) {
            d.error = "sfdisk failed: " + QString::fromLocal8Bit(r.err);
            return d;
        }
        const struct
        {
            qint64 start;
            QString uuid, tree;
        } parts[] = {{6144ll * 512, kUuidB, dir + "/tree1"}, {16384ll * 512, kUuidB2, dir + "/tree2"}};
        for (const auto& p : parts) {
            // mke2fs writes into the whole-drive image at a byte offset, 6144 * 512 = 3145728 for
            // the first partition. The explicit count of 4096 blocks of 1024 bytes equals the
            // partition's 8192 sectors, so the file system stays inside it. -d copies the prepared
            // tree in without mounting.
            r = ovtest::run(Tool("mke2fs"),
                            {"-q", "-F", "-t", "ext2", "-b", "1024", "-U", p.uuid, "-E",
                             QStringLiteral("offset=%1").arg(p.start), "-d", p.tree, d.path, "4096"});
            if (r.exitCode != 0)
                d.error = "mke2fs failed: " + QString::fromLocal8Bit(r.err);
        }
        return d;
    }();
    return disk;
}

// Skips a test when the tools are missing, but fails it when they are present and building an
// image goes wrong. The order of `drives` matters: the scan test expects disk A's result ahead of
// disk B's.
class PartitionFinder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (Tool("mke2fs").isEmpty() || Tool("sfdisk").isEmpty())
            GTEST_SKIP() << "mke2fs or sfdisk not installed";
        a = &Image(diskA());
        ASSERT_TRUE(a->error.isEmpty()) << a->error.toStdString();
        ASSERT_TRUE(diskB().error.isEmpty()) << diskB().error.toStdString();
        QDir().mkpath(ovtest::tempDir() + "/a-folder");
        // Paths that do not open as drives come first: the walk passes over them quietly.
        drives = {(ovtest::tempDir() + "/missing.img").toStdString(),
                  (ovtest::tempDir() + "/a-folder").toStdString(), a->path.toStdString(),
                  diskB().path.toStdString()};
    }

    const TImage* a = nullptr;
    std::vector<std::string> drives;
};

TEST_F(PartitionFinder, FindsThePartitionANameDescribes)
{
    const QString uuidA = UuidHex(kUuidA), uuidB = UuidHex(kUuidB);
    const struct
    {
        QString name;
        bool found;
        QString device = {};
        uint64_t start = 0;
        // Counted from zero, with 0 to 3 for the primary slots, so the first logical partition of
        // disk B is 4.
        uint32_t index = 0;
    } cases[] = {
        {"00c0ffee:" + uuidA + "@/", true, a->path, 1u << 20, 0},
        {"c0ffee:" + uuidA + "@rec2", true, a->path, 1u << 20, 0},
        {"C0FFEE:" + uuidA + "@rec2", true, a->path, 1u << 20, 0},
        {"0badcafe:" + uuidB + "@store", true, diskB().path, 6144ull * 512, 4},
        {"0badcafe:" + uuidB + "@/", false},           // "store" holds videodata, the root does not
        {"00c0ffee:" + uuidA.toUpper() + "@/", false}, // the UUID is compared exactly
        {"00c0ffee:" + uuidA + "@Rec2", false},        // so is the folder
        {"00c0ffee:" + uuidA + "@rec3", false},        // rec3 holds "VideoData", not "videodata"
        {"00c0ffee:" + uuidA + "@other", false},
        {"00c0ffef:" + uuidA + "@/", false}, // another drive's signature
        {"0badcafe:" + uuidA + "@/", false}, // A's file system, B's drive
        {"00c0ffee:" + uuidA, false},        // no folder part
        {"00c0ffee" + uuidA + "@/", false},  // no signature part
        {"xyz:" + uuidA + "@/", false},      // no hexadecimal signature
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        CExt2PartitionFinder finder;
        ASSERT_EQ(finder.Find(c.name, drives), c.found);
        if (!c.found)
            continue;
        const TPartitionInfo& p = finder.Partition();
        EXPECT_EQ(p.devicePath, c.device.toStdString());
        EXPECT_EQ(p.start, c.start);
        EXPECT_EQ(p.partitionIndex, c.index);
        EXPECT_EQ(p.bytesPerSector, 512u);
        EXPECT_EQ(p.recorderFolder, c.name.mid(c.name.indexOf('@') + 1));
    }
}

TEST_F(PartitionFinder, TheFoundPartitionOpensAndReads)
{
    // Checks that what Find reports is enough to open a volume: the partition goes straight into
    // CPlainVolume, a path is resolved to an inode there, and the file's content is compared byte
    // by byte with the expected pattern.
    CExt2PartitionFinder finder;
    ASSERT_TRUE(finder.Find("00c0ffee:" + UuidHex(kUuidA) + "@rec2", drives));
    CPlainVolume volume;
    ASSERT_TRUE(volume.Open(finder.Partition())) << volume.ErrorText().toStdString();
    CExt3File file(&volume, LookupInode(volume, "/rec2/videodata/2b.vrc3"));
    ASSERT_TRUE(file.Rewind());
    ASSERT_EQ(file.Size(), 20000u);
    std::vector<uint8_t> bytes(20000);
    ASSERT_TRUE(file.Read(bytes));
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], PatternByte(3, i)) << i;
}

TEST_F(PartitionFinder, ScanListsEveryRecorderPartitionWithItsDiscName)
{
    const auto found = ScanRecorderPartitions(drives);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].discName, "00c0ffee:" + UuidHex(kUuidA));
    EXPECT_EQ(found[0].folders, QStringList({"/", "rec2"}));
    EXPECT_EQ(found[1].discName, "0badcafe:" + UuidHex(kUuidB));
    EXPECT_EQ(found[1].folders, QStringList({"store"}));
    EXPECT_EQ(found[1].partition.partitionIndex, 4u);
    // The signature is padded to eight lower-case digits, so 0xc0ffee becomes "00c0ffee", while
    // the parsing below accepts upper case as well.
    EXPECT_EQ(PartitionName(0xc0ffee, found[0].uuid, "rec2"), "00c0ffee:" + UuidHex(kUuidA) + "@rec2");

    TPartitionName name;
    ASSERT_TRUE(ParsePartitionName("0BADCAFE:" + found[1].uuid + "@my@folder", name));
    EXPECT_EQ(name.diskSignature, 0x0badcafeu);
    EXPECT_EQ(name.folder, "my@folder") << "a folder name may hold '@'";
}

TEST_F(PartitionFinder, ImagesNamedInTheEnvironmentAreSearched)
{
    const QString name = "0badcafe:" + UuidHex(kUuidB) + "@store";
    // The variable holds a colon-separated list. The double colon makes an empty entry between a
    // missing image and disk B, and the search has to get past both.
    qputenv(kDiskImagesVariable, (ovtest::tempDir() + "/missing.img::" + diskB().path).toLocal8Bit());
    CExt2PartitionFinder finder;
    // EXPECT rather than ASSERT: a failure here must still reach qunsetenv, or the variable would
    // stay set for later tests in this process.
    EXPECT_TRUE(finder.Find(name));
    EXPECT_EQ(finder.Partition().devicePath, diskB().path.toStdString());
    qunsetenv(kDiskImagesVariable);
    CExt2PartitionFinder without;
    EXPECT_FALSE(without.Find(name));
}

TEST_F(PartitionFinder, ADriveWeMayNotReadIsSkippedQuietly)
{
    const QString locked = ovtest::tempDir() + "/locked.img";
    ASSERT_TRUE(QFile::copy(a->path, locked));
    QFile(locked).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::vector<std::string> list{locked.toStdString(), diskB().path.toStdString()};
    const QString nameA = "00c0ffee:" + UuidHex(kUuidA) + "@/";
    const QString nameB = "0badcafe:" + UuidHex(kUuidB) + "@store";
    // The search runs as a user without rights to the locked copy: as root, in a child process
    // that gives its rights up first (it then cannot reach disk B in our private folder either).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool dropped = geteuid() == 0;
        // The group goes first, since after setuid the process no longer has the right to change
        // it.
        if (dropped && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        CExt2PartitionFinder finder;
        if (finder.Find(nameA, list) || (dropped && !ScanRecorderPartitions(list).empty()))
            _exit(1);
        _exit(dropped || finder.Find(nameB, list) ? 0 : 2);
    }
    // The child reports through its exit code: 1 for an unwanted result, 2 when disk B was not
    // found, 3 when rights could not be given up. It leaves with _exit, so the exit handlers and
    // buffers inherited from the parent are not run or flushed a second time.
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the search crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PartitionFinder, APartitionBeyondFourGiBIsFoundAndRead)
{
    TImageSpec s;
    s.name = QStringLiteral("disk_far");
    s.signature = 0x4b4b4b4b;
    // 4 GiB + 1 MiB is byte 4296015872. Cut to 32 bits it would become 1048576, so code that drops
    // the upper half would look at 1 MiB instead. The sector number, 8390656, still fits the
    // 32-bit field of a partition table.
    s.partitionStart = (4ull << 30) + (1ull << 20);
    const TImage& far = Image(s);
    ASSERT_TRUE(far.error.isEmpty()) << far.error.toStdString();

    CExt2PartitionFinder finder;
    ASSERT_TRUE(finder.Find("4b4b4b4b:" + UuidHex(s.uuid) + "@/", {far.path.toStdString()}));
    EXPECT_EQ(finder.Partition().start, s.partitionStart);
    CPlainVolume volume;
    ASSERT_TRUE(volume.Open(finder.Partition())) << volume.ErrorText().toStdString();
    CExt3File file(&volume, LookupInode(volume, "/videodata/1a.vrc3"));
    ASSERT_TRUE(file.Rewind());
    ASSERT_TRUE(file.Seek(299990));
    std::vector<uint8_t> tail(10);
    ASSERT_TRUE(file.Read(tail));
    for (size_t i = 0; i < tail.size(); ++i)
        EXPECT_EQ(tail[i], PatternByte(1, 299990 + i));
}

} // namespace

namespace {

// The largest resident size this process has reached, in KiB.
long peakKib()
{
    struct rusage usage{};
    // This is a high-water mark that does not fall when memory is freed, so the difference of two
    // calls also shows a large buffer that was released in between.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// A copy of disk A whose superblock claims a 16 GiB file system of one block per group: a
// descriptor table of 512 MiB if it were read whole. The image is sparse.
TEST_F(PartitionFinder, ASuperblockClaimingHugeTablesCostsNoMemoryAndBlocksNoOtherDrive)
{
    const QString crafted = ovtest::tempDir() + "/huge_groups.img";
    // QFile::copy refuses to overwrite, so a file left by an earlier run in the same folder has to
    // go first.
    QFile::remove(crafted);
    ASSERT_TRUE(QFile::copy(a->path, crafted));
    const uint64_t fsBytes = 16ull << 30;
    const uint64_t start = a->spec.partitionStart;
    {
        QFile f(crafted);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(qint64(start + fsBytes)));
        ASSERT_TRUE(f.seek(qint64(start + 1024)));
        QByteArray sb = f.read(1024);
        ASSERT_EQ(sb.size(), 1024);
        // Low byte first, the byte order of ext2: the value 1 becomes 01 00 00 00.
        auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                sb[at + i] = char(v >> (8 * i));
        };
        const uint32_t blockSize = 1024u << uint8_t(sb[24]);
        const uint32_t inodeSize = uint8_t(sb[88]) | uint32_t(uint8_t(sb[89])) << 8;
        // With 1024-byte blocks 16 GiB make 16777216 blocks, and at one block per group about as
        // many groups. At 32 bytes per descriptor that is the 512 MiB table.
        put32(4, uint32_t(fsBytes / blockSize)); // blocks count
        put32(32, 1);                             // blocks per group
        put32(40, blockSize / inodeSize);         // inodes per group: one block of inode table
        ASSERT_TRUE(f.seek(qint64(start + 1024)));
        ASSERT_EQ(f.write(sb), 1024);
    }
    // The copied partition table still describes disk A, so it is written again with the new
    // length of 33554432 sectors.
    ASSERT_TRUE(WriteMbr(crafted, 0x5eedf00d, 0x83, start / 512, fsBytes / 512));

    // Measured in a child, whose peak starts from what this process holds now.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const long before = peakKib();
        TPartitionInfo info;
        info.devicePath = crafted.toStdString();
        info.start = start;
        info.length = fsBytes;
        info.bytesPerSector = 512;
        CPlainVolume volume;
        const bool opened = volume.Open(info); // refused or read on demand, both are fine
        // Slightly fewer than 1 << 24 groups are accepted, since with 1024-byte blocks block 0
        // lies ahead of the first group.
        if (opened && volume.GroupCount() < (1u << 24) - 16)
            _exit(4);
        const QString nameB = "0badcafe:" + UuidHex(kUuidB) + "@store";
        CExt2PartitionFinder finder;
        const std::vector<std::string> list{crafted.toStdString(), diskB().path.toStdString()};
        if (!finder.Find(nameB, list))
            _exit(2);
        if (ScanRecorderPartitions(list).empty())
            _exit(3);
        // The limit is 64 * 1024 KiB, or 64 MiB, far below the 512 MiB that reading the whole
        // table would take.
        _exit(peakKib() - before > 64 * 1024 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the lookup crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: memory grew past 64 MiB; 2, 3: the other drive was not found; "
                                         "4: the group count was misread";
}
