// The raw-drive layer: MBR layouts against sfdisk's own reading, hostile EBR chains, the order
// and choice of block devices, the image list, and read-only opening.
#include "platform/rawdrive/drive.h"
#include "platform/rawdrive/drivelist.h"
#include "platform/rawdrive/mbr.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <sys/stat.h>

namespace {

// The sbin directories are often missing from an ordinary user's PATH, so they are searched
// second. The result is empty if sfdisk is in neither place.
QString sfdiskPath()
{
    QString p = QStandardPaths::findExecutable("sfdisk");
    return p.isEmpty() ? QStandardPaths::findExecutable("sfdisk", {"/usr/sbin", "/sbin"}) : p;
}

// Makes a file of the given size that reads as zeros, replacing the contents of an earlier file
// with the same name.
std::string makeImage(const QString& name, qint64 bytes)
{
    const QString path = ovtest::tempDir() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.resize(bytes);
    return path.toStdString();
}

TEST(MbrLayout, AgreesWithSfdisk)
{
    const QString sfdisk = sfdiskPath();
    if (sfdisk.isEmpty())
        GTEST_SKIP() << "sfdisk not installed";
    const struct
    {
        const char* name;
        const char* script;
    } cases[] = {
        {"primaries", "label: dos\nlabel-id: 0x12345678\nunit: sectors\n"
                      "start=2048, size=4096, type=83\nstart=8192, size=2048, type=c\n"
                      "start=12288, size=4096, type=83\n"},
        {"logicals", "label: dos\nlabel-id: 0x0badcafe\nunit: sectors\n"
                     "start=2048, size=8192, type=83\nstart=10240, size=100000, type=f\n"
                     "start=12288, size=4096, type=83\nstart=18432, size=4096, type=7\n"
                     "start=24576, size=8192, type=83\nstart=40960, size=2048, type=83\n"},
        {"extended-first", "label: dos\nlabel-id: 0xffffffff\nunit: sectors\n"
                           "start=2048, size=60000, type=5\nstart=4096, size=4096, type=83\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 64 << 20 bytes are 131072 sectors of 512, enough for the highest end in the scripts,
        // 10240 + 100000 = 110240.
        const std::string path = makeImage(QString::fromLatin1(c.name) + ".img", 64 << 20);
        auto made = ovtest::run(sfdisk, {"-q", QString::fromStdString(path)}, 60000, c.script);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        auto listed = ovtest::run(sfdisk, {"--json", QString::fromStdString(path)});
        const QJsonObject table = QJsonDocument::fromJson(listed.out).object()["partitiontable"].toObject();

        TDriveLayout layout;
        std::string error;
        ASSERT_TRUE(ReadDriveLayout(path, layout, &error)) << error;
        EXPECT_EQ(layout.diskSignature, table["id"].toString().toUInt(nullptr, 16));
        const QJsonArray parts = table["partitions"].toArray();
        // The extended partition itself is counted here, unlike in expectLayout below.
        ASSERT_EQ(layout.partitions.size(), size_t(parts.size()));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QJsonObject p = parts[i].toObject();
            const TMbrPartition& ours = layout.partitions[size_t(i)];
            const QString node = p["node"].toString();
            // sfdisk names a partition by the image path with a number added, so "logicals.img5"
            // gives 5. Its numbers start at 1 and ours at 0, hence the + 1.
            EXPECT_EQ(ours.index + 1, node.mid(node.lastIndexOf(".img") + 4).toUInt()) << node.toStdString();
            EXPECT_EQ(ours.startLba, uint64_t(p["start"].toInteger()));
            EXPECT_EQ(ours.sectorCount, uint64_t(p["size"].toInteger()));
            EXPECT_EQ(ours.start, ours.startLba * 512);
            EXPECT_EQ(ours.type, p["type"].toString().toUInt(nullptr, 16));
            EXPECT_EQ(ours.extended, IsExtendedPartitionType(ours.type));
            // Indices 0 to 3 belong to the four slots of the MBR even when some are unused. In
            // "extended-first" the logical partition therefore has index 4, although slot 0 is the
            // one slot filled.
            EXPECT_EQ(ours.logical, ours.index >= 4);
        }
    }
}

// A drive built in memory, sector by sector.
class CDiskBuilder
{
public:
    CDiskBuilder(uint32_t sectorSize, uint64_t sectors) : m_ss(sectorSize), m_bytes(sectorSize * sectors) {}

    // Writes one 16-byte table entry and marks its sector as valid. Slot 1 of sector 100 on a
    // 512-byte drive starts at 51200 + 446 + 16 = 51662. The type goes to byte 4, the start to
    // byte 8 and the count to byte 12; the other bytes stay zero.
    void entry(uint64_t sector, int slot, uint8_t type, uint32_t start, uint32_t count)
    {
        const size_t at = sector * m_ss + 0x1BE + 16 * slot;
        m_bytes[at + 4] = type;
        put32(at + 8, start);
        put32(at + 12, count);
        mark(sector);
    }
    // The mark sits at bytes 510 and 511 for larger sectors too, not at the sector's end.
    void mark(uint64_t sector)
    {
        m_bytes[sector * m_ss + 510] = 0x55;
        m_bytes[sector * m_ss + 511] = 0xAA;
    }
    void put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + i] = uint8_t(v >> (8 * i));
    }
    CMemoryDrive drive() const { return CMemoryDrive(m_bytes, m_ss); }

private:
    uint32_t m_ss;
    std::vector<uint8_t> m_bytes;
};

// start and length are in bytes, while CDiskBuilder::entry takes sectors. index counts from 0.
struct TExpected
{
    uint32_t index;
    uint64_t start, length;
};

// Compares the partitions in order and leaves the extended ones out. A failed ASSERT ends this
// helper but not the test that called it, so the later cases still run.
void expectLayout(CDiskBuilder& disk, const std::vector<TExpected>& expected)
{
    CMemoryDrive drive = disk.drive();
    TDriveLayout layout;
    ASSERT_TRUE(ReadMbrLayout(drive, layout));
    std::vector<TExpected> got;
    for (const TMbrPartition& p : layout.partitions) {
        if (!p.extended)
            got.push_back({p.index, p.start, p.length});
    }
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].index, expected[i].index) << i;
        EXPECT_EQ(got[i].start, expected[i].start) << i;
        EXPECT_EQ(got[i].length, expected[i].length) << i;
    }
}

TEST(MbrLayout, HostileChainsEndQuietly)
{
    {
        SCOPED_TRACE("an EBR that links to itself");
        CDiskBuilder d(512, 4096);
        d.entry(0, 0, 0x05, 100, 3000);
        // Slot 0 of an EBR counts from that EBR, so this partition starts at 100 + 10 = 110. Slot
        // 1 counts from the start of the extended partition: link 1 leads to 101, whose own link 1
        // leads to 101 again. The walk has to stop there, after the partitions at 110 and 111.
        d.entry(100, 0, 0x83, 10, 50);
        d.entry(100, 1, 0x05, 0 + 1, 500); // links back into a loop: 100 -> 101 -> 101
        d.entry(101, 0, 0x83, 10, 50);
        d.entry(101, 1, 0x05, 1, 500);
        expectLayout(d, {{4, 110 * 512, 50 * 512}, {5, 111 * 512, 50 * 512}});
    }
    {
        SCOPED_TRACE("a link past the end of the drive, and an EBR without its mark");
        CDiskBuilder d(512, 4096);
        d.entry(0, 0, 0x0F, 100, 3000);
        d.entry(0, 1, 0x85, 3000, 1000);
        d.entry(100, 0, 0x83, 10, 50);
        // This link ends the first chain but not the whole reading: the second extended partition
        // is still followed, and its logical one takes the next index, 5.
        d.entry(100, 1, 0x05, 0xFFFFFF00, 500);
        d.entry(3000, 0, 0x83, 10, 50);
        // Leads to sector 3020, which was never marked, so the chain ends after the partition at
        // 3000 + 10.
        d.entry(3000, 1, 0x05, 20, 50);
        expectLayout(d, {{4, 110 * 512, 50 * 512}, {5, 3010 * 512, 50 * 512}});
    }
    {
        SCOPED_TRACE("partitions past the end are dropped, those reaching past it are cut");
        CDiskBuilder d(512, 4096);
        // The drive ends at sector 4096. The first entry starts behind that and goes, the second
        // keeps 4096 - 4000 = 96 sectors, and the empty third one goes too. The survivor keeps its
        // slot number, 1.
        d.entry(0, 0, 0x83, 5000, 100);
        d.entry(0, 1, 0x83, 4000, 1000);
        d.entry(0, 2, 0x83, 0, 0);
        expectLayout(d, {{1, 4000 * 512, 96 * 512}});
    }
    {
        SCOPED_TRACE("4096-byte sectors");
        CDiskBuilder d(4096, 64);
        // Start and length scale with the sector size, so sector 8 is byte 32768, while the table
        // stays at byte 0x1BE.
        d.entry(0, 3, 0x83, 8, 16);
        expectLayout(d, {{3, 8 * 4096, 16 * 4096}});
    }
    {
        SCOPED_TRACE("a chain longer than any real one");
        CDiskBuilder d(512, 2048);
        d.entry(0, 0, 0x05, 1, 2000);
        // The extended partition starts at 1, so link s leads to sector s + 1 and no sector comes
        // up twice. Spotting loops is not enough to end this chain early; the limit on logical
        // partitions has to. The 1 in the expected size is the extended partition.
        for (uint32_t s = 1; s < 400; ++s) {
            d.entry(s, 0, 0x83, 1000, 1);
            d.entry(s, 1, 0x05, s, 1);
        }
        CMemoryDrive drive = d.drive();
        TDriveLayout layout;
        ASSERT_TRUE(ReadMbrLayout(drive, layout));
        EXPECT_EQ(layout.partitions.size(), 1 + kMaxLogicalPartitions);
    }

    CDiskBuilder blank(512, 16);
    CMemoryDrive drive = blank.drive();
    TDriveLayout layout;
    std::string error;
    EXPECT_FALSE(ReadMbrLayout(drive, layout, &error));
    EXPECT_NE(error.find("no MBR"), std::string::npos);
}

TEST(DriveList, WholeDisksInTheKernelsOrder)
{
    const QString sys = ovtest::tempDir() + "/sys-block";
    const char* names[] = {"sdaa",      "sdb",     "sda",          "sdz",         "sda1",      "sr0",
                           "ram0",      "zram0",   "nvme1n1",      "nvme0n2",     "nvme0n1",   "nvme0c0n1",
                           "nvme0n1p1", "mmcblk0", "mmcblk0boot0", "mmcblk0rpmb", "mmcblk0p1", "vda",
                           "vdb",       "loop10",  "loop2",        "loop3",       "md0",       "dm-0",
                           "hda",       "fd0"};
    for (const char* n : names)
        QDir().mkpath(sys + "/" + n);
    // loop3 gets no backing file and must be missing from the result, as a loop device with
    // nothing attached.
    for (const char* loop : {"loop10", "loop2"}) {
        QDir().mkpath(sys + "/" + loop + "/loop");
        QFile f(sys + "/" + loop + "/loop/backing_file");
        f.open(QIODevice::WriteOnly);
        f.write("/srv/disk.img\n");
    }
    std::vector<std::string> expected;
    // Plain text order would be wrong here: sdz comes before sdaa, and loop2 before loop10.
    // Partitions, the mmcblk0 boot and rpmb areas, nvme0c0n1, and kinds such as sr0, zram0, md0
    // and dm-0 are left out.
    for (const char* n : {"sda", "sdb", "sdz", "sdaa", "nvme0n1", "nvme0n2", "nvme1n1", "mmcblk0", "vda",
                          "vdb", "loop2", "loop10"})
        expected.push_back(std::string("/dev/") + n);
    EXPECT_EQ(ListBlockDevices(sys.toStdString(), "/dev"), expected);
    EXPECT_TRUE(ListBlockDevices((ovtest::tempDir() + "/no-such").toStdString()).empty());
}

TEST(DriveList, ImagesFromTheEnvironmentFollowTheDisks)
{
    // Empty pieces between colons are dropped, and a space is part of the path.
    EXPECT_EQ(ListDiskImages("/a.img::/b c.img:"), (std::vector<std::string>{"/a.img", "/b c.img"}));
    EXPECT_TRUE(ListDiskImages("").empty());

    // The repeated /x.img must be listed once, at its first place. The number of real disks
    // differs between machines, so the checks count from the back of the list.
    qputenv(kDiskImagesVariable, "/x.img:/y.img:/x.img");
    const std::vector<std::string> drives = ListDrives();
    // Unset before the first ASSERT, which could otherwise leave the variable behind for later
    // tests.
    qunsetenv(kDiskImagesVariable);
    ASSERT_GE(drives.size(), 2u);
    EXPECT_EQ(drives[drives.size() - 2], "/x.img");
    EXPECT_EQ(drives.back(), "/y.img");
    for (const std::string& d : drives)
        EXPECT_NE(d.find('/'), std::string::npos);
}

TEST(RawDrive, OpensImagesReadOnlyAndRefusesWhatIsNoDrive)
{
    // 3000 is no multiple of 512, so Size() must give the exact length and not the 2560 bytes of
    // whole sectors. The ten digits fill the last bytes, 2990 to 2999.
    const std::string path = makeImage("plain.img", 3000);
    {
        QFile f(QString::fromStdString(path));
        f.open(QIODevice::ReadWrite);
        f.seek(2990);
        f.write("0123456789");
    }
    std::string error;
    auto drive = CRawDrive::Open(path, &error);
    ASSERT_TRUE(drive) << error;
    EXPECT_FALSE(drive->IsBlockDevice());
    EXPECT_EQ(drive->Size(), 3000u);
    EXPECT_EQ(drive->SectorSize(), 512u);
    uint8_t buf[10];
    ASSERT_TRUE(drive->ReadAt(2990, buf));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 10), "0123456789");
    EXPECT_FALSE(drive->ReadAt(2991, buf)) << "a read passing the end fails whole";
    // Adding the ten bytes to this offset wraps round to 7, which would look like a position
    // inside the image. The read must fail all the same.
    EXPECT_FALSE(drive->ReadAt(UINT64_MAX - 2, buf));

    const QString fifo = ovtest::tempDir() + "/pipe";
    // Opening a pipe for reading normally waits for a writer, and there is none here, so Open must
    // refuse it without hanging.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& bad :
         {ovtest::tempDir(), ovtest::tempDir() + "/missing.img", fifo, QString("/dev/null")}) {
        error.clear();
        EXPECT_FALSE(CRawDrive::Open(bad.toStdString(), &error)) << bad.toStdString();
        EXPECT_FALSE(error.empty());
    }
}

TEST(RawDrive, BlockDevicesThatOpenReportTheirGeometry)
{
    int opened = 0;
    for (const std::string& path : ListBlockDevices()) {
        auto drive = CRawDrive::Open(path);
        if (!drive)
            continue; // no right to read it: skipped, as the finder does
        ++opened;
        EXPECT_TRUE(drive->IsBlockDevice()) << path;
        EXPECT_GE(drive->SectorSize(), 512u) << path;
        // True for powers of two: 4096 & 4095 is 0, while 520 & 519 is not.
        EXPECT_EQ(drive->SectorSize() & (drive->SectorSize() - 1), 0u) << path;
        TDriveLayout layout;
        ReadMbrLayout(*drive, layout); // whatever the disk holds, reading its table is safe
    }
    if (opened == 0)
        GTEST_SKIP() << "no block device could be opened here";
}

} // namespace
