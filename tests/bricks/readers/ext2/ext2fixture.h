#pragma once

#include "bricks/readers/ext2/ext3volume.h"
#include "tests/support/testenv.h"

#include <cstdint>
#include <ostream>
#include <QString>
#include <QStringList>
#include <vector>

// Disk images made at run time with e2fsprogs: an MBR written here with a disk signature and one
// type-0x83 entry, and a file system made by mke2fs straight from a folder tree.
namespace ext2fixture {

struct TImageSpec
{
    QString name; // folder and file name under the test's temporary folder
    QString fsType = QStringLiteral("ext2");
    int blockSize = 1024;
    uint64_t fsBytes = 4ull << 20;
    uint64_t partitionStart = 1ull << 20;
    uint32_t signature = 0x00c0ffee;
    QString uuid = QStringLiteral("0123abcd-4567-89ef-0123-456789abcdef");
    QString label = QStringLiteral("KARNDISK");
    QStringList mkfsOptions;  // extra options, e.g. {"-O", "^filetype"}
    bool standardTree = true; // false: an empty folder tree
};

inline void PrintTo(const TImageSpec& spec, std::ostream* os)
{
    *os << spec.name.toStdString();
}

struct TImage
{
    TImageSpec spec;
    QString path;
    QString tree;              // the folder mke2fs copied
    QString error;             // empty when the image was made
    QString Partition() const; // "path?offset=N" for debugfs
};

// Makes (once per process and name) the image of a spec.
const TImage& Image(const TImageSpec& spec);
// Writes an MBR with one entry to sector 0 of an existing file.
bool WriteMbr(const QString& path, uint32_t signature, uint8_t type, uint64_t startLba, uint64_t sectors);

// The standard tree: "videodata" at the root and in "rec2", a case-different "VideoData" in
// "rec3", a folder without one, a data file reaching the double-indirect blocks with 1 KiB blocks,
// an empty file, and "sparse.bin" with data only in the blocks SparseDataBlocks() names.
void WriteStandardTree(const QString& dir, int blockSize);
std::vector<uint64_t> SparseDataBlocks(int blockSize);
uint64_t SparseFileSize(int blockSize);
// The byte pattern of a generated file at a position (deterministic, never a whole zero block).
uint8_t PatternByte(uint32_t seed, uint64_t position);

QString UuidHex(const QString& dashed);
// A tool of e2fsprogs or util-linux, looked for on PATH and in the sbin folders; empty if absent.
QString Tool(const QString& name);
ovtest::RunResult Debugfs(const TImage& image, const QString& request);

// A volume that accepts whatever it opens, for reading the file system itself.
class CPlainVolume : public CExt3Volume
{
protected:
    bool OnOpened() override { return true; }
};

// The partition of an image as the reader takes it.
TPartitionInfo PartitionOf(const TImage& image);
// The inode of a path from the root ("/videodata/1a.vrc3"); 0 when a part is missing.
uint32_t LookupInode(CExt3Volume& volume, const QString& path);

} // namespace ext2fixture
