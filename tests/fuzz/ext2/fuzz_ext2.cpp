// Fuzzes the ext2/ext3 reader with whole images: the MBR and its EBR chain, the superblock, the
// group descriptors, inodes, block pointers and directories, through a scanner and a walk that
// lists folders and reads files.
#include "platform/rawdrive/mbr.h"
#include "bricks/readers/ext2/ext3folderfile.h"
#include "bricks/readers/ext2/partitionscaner.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace {

class CPlainVolume : public CExt3Volume
{
protected:
    bool OnOpened() override { return true; }
};

void readFile(CExt3Volume& volume, uint32_t inode)
{
    // Nothing else is tried on an inode whose first Rewind fails.
    CExt3File file(&volume, inode);
    if (!file.Rewind())
        return;
    uint8_t buf[3000];
    size_t n = 0;
    // The length asked for shrinks by one each pass, 3000, 2999 and so on, to vary how reads fall
    // across block edges. The cap of 24 passes limits this to 71724 bytes, however large a size
    // the inode claims.
    for (int i = 0; i < 24 && file.Read(buf, sizeof buf - i, n) && n != 0; ++i) {
    }
    // Reads the last ten bytes, which the loop above does not reach in a longer file. The size
    // test keeps the subtraction from going below zero.
    if (file.Size() > 10) {
        file.Rewind();
        if (file.Seek(file.Size() - 10))
            file.Read(buf, 10, n);
    }
    uint32_t block = 0;
    // With 1 KiB blocks, 12 direct and 256 single indirect pointers end at index 267, so 600 also
    // reaches the double indirect ones.
    for (uint64_t i = 0; i < file.BlockCount() && i < 600; ++i)
        file.MapBlock(i, block);
}

void walk(CExt3Volume& volume)
{
    // Folders and files share this set, so "..", hard links and directory loops in a damaged image
    // cannot bring an inode back twice.
    std::set<uint32_t> seen{kRootInode};
    std::vector<uint32_t> folders{kRootInode};
    int files = 0;
    // Goes by index because the body appends to the vector, which may move its elements.
    for (size_t next = 0; next < folders.size() && next < 64; ++next) {
        CExt3FolderFile folder(&volume, folders[next]);
        if (!folder.Rewind())
            continue;
        QList<TExt3FolderEntry> subs, regular;
        folder.ListEntries(kExt2FileTypeFolder, subs);
        folder.ListEntries(kExt2FileTypeRegular, regular);
        for (const TExt3FolderEntry& e : subs) {
            if (seen.insert(e.inode).second)
                folders.push_back(e.inode);
        }
        for (const TExt3FolderEntry& e : regular) {
            if (files < 64 && seen.insert(e.inode).second) {
                ++files;
                readFile(volume, e.inode);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (8u << 20))
        return 0;
    const std::span<const uint8_t> bytes(data, size);

    std::vector<TPartitionInfo> partitions(1); // the whole input as one partition
    CMemoryDrive drive(bytes);
    TDriveLayout layout;
    // An input without a readable partition table is still tried as a whole volume.
    if (ReadMbrLayout(drive, layout)) {
        for (const TMbrPartition& p : layout.partitions) {
            if (p.type == kMbrTypeLinux && partitions.size() < 4) {
                TPartitionInfo info;
                info.start = p.start;
                info.length = p.length;
                partitions.push_back(info);
            }
        }
    }
    for (const TPartitionInfo& info : partitions) {
        CExt3PartitionScaner scanner;
        // Scanner and volume each own a drive over the same bytes, and the volume is opened
        // whatever the scanner finds.
        scanner.Open(info, std::make_unique<CMemoryDrive>(bytes));
        CPlainVolume volume;
        if (volume.Open(info, std::make_unique<CMemoryDrive>(bytes)))
            walk(volume);
    }
    return 0;
}
