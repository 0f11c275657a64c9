/*
 * Builds partitioned ext disk images with mke2fs for the reader tests and inspects them with
 * debugfs. Image fills a folder tree, then makeImage sizes the image file, writes an MBR with one
 * partition and has mke2fs copy the tree into it. The result is kept by name for the life of the
 * process, and a failure travels with it as text in its error field. Pattern contents depend only
 * on seed and position, so a test can compute the expected bytes again.
 */
#include "tests/bricks/readers/ext2/ext2fixture.h"

#include "bricks/readers/ext2/ext3folderfile.h"

#include <map>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ext2fixture {

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray patternBytes(uint32_t seed, uint64_t from, qsizetype count)
{
    QByteArray out(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        out[i] = char(PatternByte(seed, from + uint64_t(i)));
    return out;
}

void writeSparse(const QString& path, int blockSize)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const uint64_t size = SparseFileSize(blockSize);
    // The length is fixed first; blocks that the loop does not write stay holes.
    f.resize(qint64(size));
    for (uint64_t index : SparseDataBlocks(blockSize)) {
        const uint64_t at = index * uint64_t(blockSize);
        const qsizetype n = qsizetype(std::min<uint64_t>(uint64_t(blockSize), size - at));
        f.seek(qint64(at));
        f.write(patternBytes(7, at, n));
    }
}

QString makeImage(const TImageSpec& spec, const QString& image, const QString& tree)
{
    const uint64_t partitionBytes = spec.fsBytes;
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(spec.partitionStart + partitionBytes)))
        return QStringLiteral("cannot make the image file");
    // The file must have its full size and be closed before WriteMbr opens it by path. mke2fs then
    // formats from the partition offset on, which leaves the MBR in place.
    f.close();
    if (!WriteMbr(image, spec.signature, 0x83, spec.partitionStart / 512, partitionBytes / 512))
        return QStringLiteral("cannot write the MBR");
    QStringList args{QStringLiteral("-q"), QStringLiteral("-F"),
                     QStringLiteral("-t"), spec.fsType,
                     QStringLiteral("-b"), QString::number(spec.blockSize),
                     QStringLiteral("-U"), spec.uuid,
                     QStringLiteral("-L"), spec.label,
                     QStringLiteral("-E"), QStringLiteral("offset=%1").arg(spec.partitionStart),
                     QStringLiteral("-d"), tree};
    args += spec.mkfsOptions;
    // The size is counted in file system blocks, not bytes: 16 MiB at a block size of 4096 gives
    // 4096.
    args << image << QString::number(partitionBytes / uint64_t(spec.blockSize));
    // A fixed creation time keeps the images alike from run to run.
    qputenv("E2FSPROGS_FAKE_TIME", "1700000000");
    ovtest::RunResult r = ovtest::run(Tool(QStringLiteral("mke2fs")), args);
    qunsetenv("E2FSPROGS_FAKE_TIME");
    if (r.exitCode != 0 || r.crashed)
        return QStringLiteral("mke2fs failed: ") + QString::fromLocal8Bit(r.err + r.out);
    return {};
}

} // namespace

QString TImage::Partition() const
{
    return QStringLiteral("%1?offset=%2").arg(path).arg(spec.partitionStart);
}

uint8_t PatternByte(uint32_t seed, uint64_t position)
{
    uint64_t x = (position + 1) * 0x9E3779B97F4A7C15ull ^ (uint64_t(seed) << 32);
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return uint8_t(x | 1); // never zero, so no data block turns into a hole
}

// Blocks on either side of each step in the ext2 block map: 12 direct blocks, then p four-byte
// pointers per indirect block. With 1024-byte blocks p is 256, single 268 and dbl 65804, so the
// last two need triple indirection. The largest must stay last, since SparseFileSize uses back().
std::vector<uint64_t> SparseDataBlocks(int blockSize)
{
    const uint64_t p = uint64_t(blockSize) / 4;
    const uint64_t single = 12 + p, dbl = single + p * p;
    return {0, 11, 12, 13, single - 1, single, single + 1, single + p - 1, single + p, dbl - 1, dbl, dbl + 1};
}

uint64_t SparseFileSize(int blockSize)
{
    // The last data block is cut short, so the file ends inside a block.
    return SparseDataBlocks(blockSize).back() * uint64_t(blockSize) + 100;
}

void WriteStandardTree(const QString& dir, int blockSize)
{
    writeFile(dir + "/videodata/1a.vrc3", patternBytes(1, 0, 300000));
    writeFile(dir + "/videodata/1a.id3", patternBytes(2, 0, 72));
    writeFile(dir + "/videodata/1a.evt", QByteArray());
    writeFile(dir + "/rec2/videodata/2b.vrc3", patternBytes(3, 0, 20000));
    writeFile(dir + "/rec3/VideoData/3c.vrc3", patternBytes(4, 0, 100));
    writeFile(dir + "/other/notes.txt", QByteArray("not a recording\n"));
    writeSparse(dir + "/sparse.bin", blockSize);
}

// Numbers are stored lowest byte first: sector 2048 becomes 00 08 00 00. Only the first partition
// entry is filled, and sector values are cut to 32 bits.
bool WriteMbr(const QString& path, uint32_t signature, uint8_t type, uint64_t startLba, uint64_t sectors)
{
    QByteArray mbr(512, '\0');
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            mbr[at + i] = char(v >> (8 * i));
    };
    put32(0x1B8, signature);
    mbr[0x1BE + 4] = char(type);
    put32(0x1BE + 8, uint32_t(startLba));
    put32(0x1BE + 12, uint32_t(sectors));
    mbr[510] = char(0x55);
    mbr[511] = char(0xAA);
    QFile f(path);
    // ReadWrite keeps the rest of the image; WriteOnly alone would truncate the file.
    return f.open(QIODevice::ReadWrite) && f.write(mbr) == 512;
}

// The name alone is the key, so a second spec with the same name gets the first image, whatever
// its other fields say. Returned references stay valid because std::map does not move its
// elements.
const TImage& Image(const TImageSpec& spec)
{
    static std::map<QString, TImage> made;
    auto it = made.find(spec.name);
    if (it != made.end())
        return it->second;
    TImage image;
    image.spec = spec;
    const QString dir = ovtest::tempDir() + "/images/" + spec.name;
    QDir().mkpath(dir);
    image.tree = dir + "/tree";
    image.path = dir + "/disk.img";
    QDir().mkpath(image.tree);
    if (spec.standardTree)
        WriteStandardTree(image.tree, spec.blockSize);
    image.error = makeImage(spec, image.path, image.tree);
    return made.emplace(spec.name, image).first->second;
}

QString UuidHex(const QString& dashed)
{
    return QString(dashed).remove(QLatin1Char('-')).toLower();
}

QString Tool(const QString& name)
{
    // The sbin folders are often not on a normal user's PATH, hence the second search. The result
    // is empty if both fail.
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

ovtest::RunResult Debugfs(const TImage& image, const QString& request)
{
    return ovtest::run(Tool(QStringLiteral("debugfs")), {QStringLiteral("-R"), request, image.Partition()});
}

TPartitionInfo PartitionOf(const TImage& image)
{
    TPartitionInfo info;
    info.start = image.spec.partitionStart;
    info.length = image.spec.fsBytes;
    info.diskSignature = image.spec.signature;
    info.devicePath = image.path.toStdString();
    return info;
}

// Follows the path from the root one part at a time. An empty path gives the root inode, and 0
// means not found.
uint32_t LookupInode(CExt3Volume& volume, const QString& path)
{
    uint32_t inode = kRootInode;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        CExt3FolderFile folder(&volume, inode);
        QList<TExt3FolderEntry> entries;
        if (!folder.Rewind())
            return 0;
        folder.ListEntries(kExt2FileTypeFolder, entries);
        folder.ListEntries(kExt2FileTypeRegular, entries);
        // Cleared only after the folder was built from the old value; otherwise a missing name
        // would yield its parent's inode.
        inode = 0;
        for (const TExt3FolderEntry& e : entries) {
            if (e.name == part)
                inode = e.inode;
        }
        if (inode == 0)
            return 0;
    }
    return inode;
}

} // namespace ext2fixture
