#pragma once

#include "platform/rawdrive/drive.h"
#include "bricks/readers/ext2/partitioninfo.h"
#include "bricks/readers/ext2/superblock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <QString>
#include <span>
#include <vector>

// The first 128 bytes of an inode, the part every revision of ext2 shares.
using TExt2InodeBytes = std::array<uint8_t, 128>;

inline constexpr uint32_t kRootInode = 2;

// One block group: where its inode table lies on the drive. A descriptor whose table lies outside
// the file system is kept but marked invalid, and the inodes of that group cannot be read.
struct CGroupDescriptor
{
    uint64_t inodeTableOffset = 0; // bytes from the start of the drive
    bool valid = false;
};

// A read-only ext2/ext3 partition of a drive: superblock, group descriptors, inodes and blocks.
// Subclasses look at what the volume holds in OnOpened, the last step of Open. One volume serves
// one partition and is not reopened. Every read stays inside the partition.
class CExt3Volume
{
public:
    CExt3Volume();
    virtual ~CExt3Volume();
    CExt3Volume(const CExt3Volume&) = delete;
    CExt3Volume& operator=(const CExt3Volume&) = delete;

    // Opens the partition's device path read-only (a block device or a disk image file).
    bool Open(const TPartitionInfo& partition);
    // Opens the partition on a drive the caller has opened already (an image held in memory).
    bool Open(const TPartitionInfo& partition, std::unique_ptr<CDrive> drive);

    // One file-system block of BlockSize bytes into the front of out.
    bool ReadBlock(uint32_t block, std::span<uint8_t> out);
    // count consecutive blocks starting at first, in one read.
    bool ReadBlocks(uint32_t first, uint32_t count, std::span<uint8_t> out);
    // The first 128 bytes of inode n (numbered from 1).
    bool ReadInode(uint32_t n, TExt2InodeBytes& out);

    bool IsOpen() const { return m_open; }
    uint32_t BlockSize() const { return m_blockSize; }
    uint32_t GroupCount() const { return m_groupCount; }
    QString VolumeName() const;
    QString FileSystemUuid() const; // 32 lower-case hexadecimal digits, bytes in stored order
    const TPartitionInfo& Partition() const { return m_partition; }
    const TExt2Superblock& Superblock() const { return m_sb; }
    // The descriptor of one block group, read from the drive when first asked for. The table is
    // never held whole: its size comes from the superblock, and a crafted one could ask for
    // gigabytes.
    bool GroupDescriptor(uint32_t group, CGroupDescriptor& out);
    // Why the last Open failed, in words; empty after a successful one.
    const QString& ErrorText() const { return m_error; }

protected:
    // Runs last in Open, on an otherwise usable volume; its result is Open's result. The base
    // accepts nothing: a volume is always opened through what it is read for.
    virtual bool OnOpened();
    void SetErrorText(const QString& text) { m_error = text; }

private:
    bool OpenVolume();
    bool OpenChecked();
    bool ReadDescriptorBlock(uint64_t index);
    bool ReadDrive(uint64_t driveOffset, std::span<uint8_t> out);
    bool Fail(const QString& reason);

    std::unique_ptr<CDrive> m_drive;
    TPartitionInfo m_partition;
    std::array<uint8_t, kSuperblockSize> m_superblock{};
    TExt2Superblock m_sb;
    uint32_t m_blockSize = 0;
    uint32_t m_groupCount = 0;
    std::vector<uint8_t> m_descriptorBlock;  // one block of the descriptor table
    uint64_t m_descriptorBlockIndex = ~0ull; // which block of the table it holds
    bool m_open = false;
    QString m_error;
};
