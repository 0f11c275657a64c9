/*
 * Opens an ext2/ext3 partition and gives bounded access to its blocks and inodes. Both Open
 * overloads set the partition and drive and end in OpenChecked, which checks the superblock, the
 * first group descriptors and the root inode before the subclass's OnOpened has the last word.
 * Later reads all pass through ReadDrive, which keeps them inside the partition. One descriptor
 * block is cached and shared by the inode lookups.
 */
#include "bricks/readers/ext2/ext3volume.h"

#include "bricks/readers/ext2/ext2bytes.h"

#include <new>
#include <QByteArray>

CExt3Volume::CExt3Volume() = default;
CExt3Volume::~CExt3Volume() = default;

bool CExt3Volume::Open(const TPartitionInfo& partition)
{
    m_partition = partition;
    std::string error;
    std::unique_ptr<CRawDrive> drive = CRawDrive::Open(partition.devicePath, &error);
    if (!drive)
        return Fail(QString::fromLocal8Bit(error.c_str()));
    m_drive = std::move(drive);
    return OpenVolume();
}

bool CExt3Volume::Open(const TPartitionInfo& partition, std::unique_ptr<CDrive> drive)
{
    m_partition = partition;
    if (!drive)
        return Fail(QStringLiteral("no drive"));
    m_drive = std::move(drive);
    return OpenVolume();
}

bool CExt3Volume::Fail(const QString& reason)
{
    // Returns false so that callers can store the reason and leave in one statement.
    m_error = reason;
    m_open = false;
    return false;
}

bool CExt3Volume::OpenVolume()
{
    // Whatever a damaged file system makes the reader or its subclass ask for, running out of
    // memory costs this volume only: every drive is scanned for every lookup.
    try {
        return OpenChecked();
    } catch (const std::bad_alloc&) {
        return Fail(QStringLiteral("out of memory while reading the file system"));
    }
}

bool CExt3Volume::OpenChecked()
{
    m_open = false;
    m_error.clear();
    const uint64_t driveSize = m_drive->Size();
    if (m_partition.start >= driveSize)
        return Fail(QStringLiteral("the partition starts past the end of the drive"));
    // A partition that names no length, or more than the drive holds, ends with the drive.
    const uint64_t room = driveSize - m_partition.start;
    // This has to come before the first read, because ReadDrive checks against the length. A start
    // of 1000 and a length of 9000 on a drive of 5000 bytes become a length of 4000.
    if (m_partition.length == 0 || m_partition.length > room)
        m_partition.length = room;

    if (!ReadDrive(m_partition.start + kSuperblockOffset, m_superblock))
        return Fail(QStringLiteral("cannot read the superblock"));
    QString reason;
    if (!ParseSuperblock(m_superblock, m_partition.length, m_sb, reason))
        return Fail(reason);
    m_blockSize = m_sb.blockSize;
    m_groupCount = m_sb.groupCount;
    // No block has this index, so a volume opened again does not take the previous one's cached
    // descriptors for its own.
    m_descriptorBlockIndex = ~0ull;
    if (!ReadDescriptorBlock(0))
        return Fail(QStringLiteral("cannot read the group descriptors"));

    TExt2InodeBytes root{};
    if (!ReadInode(kRootInode, root))
        return Fail(QStringLiteral("cannot read the root folder's inode"));
    if ((ext2bytes::le16(root, 0) & 0xF000) != 0x4000)
        return Fail(QStringLiteral("the root inode is not a folder"));

    // The volume already counts as open while OnOpened runs, and this is taken back if the
    // subclass refuses it.
    m_open = true;
    if (!OnOpened()) {
        m_open = false;
        if (m_error.isEmpty())
            m_error = QStringLiteral("the volume holds nothing its reader looks for");
        return false;
    }
    return true;
}

bool CExt3Volume::ReadDescriptorBlock(uint64_t index)
{
    if (index == m_descriptorBlockIndex)
        return true;
    m_descriptorBlock.resize(m_blockSize);
    // The descriptors begin in the block after the superblock's: with 1024-byte blocks and first
    // data block 1 that is byte 2048 of the partition, with 4096-byte blocks and first data block
    // 0 it is byte 4096.
    const uint64_t at = m_partition.start + (uint64_t(m_sb.firstDataBlock) + 1 + index) * m_blockSize;
    // The cache is invalid while its buffer is being overwritten, so a failed read is not mistaken
    // for a hit.
    m_descriptorBlockIndex = ~0ull;
    if (!ReadDrive(at, m_descriptorBlock))
        return false;
    m_descriptorBlockIndex = index;
    return true;
}

bool CExt3Volume::GroupDescriptor(uint32_t group, CGroupDescriptor& out)
{
    out = CGroupDescriptor{};
    if (m_blockSize == 0 || group >= m_groupCount)
        return false;
    // Descriptors take 32 bytes each: with 1024-byte blocks, group 40 lies at byte 1280, which is
    // descriptor block 1, offset 256.
    const uint64_t byte = uint64_t(group) * 32;
    if (!ReadDescriptorBlock(byte / m_blockSize))
        return false;
    const uint32_t tableBlock = ext2bytes::le32(m_descriptorBlock, size_t(byte % m_blockSize) + 8);
    // The inode table must lie wholly inside the volume. A bad table still returns true with valid
    // unset, so callers have to test both, as ReadInode does.
    out.valid = tableBlock > m_sb.firstDataBlock && uint64_t(tableBlock) + m_sb.inodeTableBlocks <= m_sb.blocksCount;
    out.inodeTableOffset = m_partition.start + uint64_t(tableBlock) * m_blockSize;
    return true;
}

bool CExt3Volume::ReadDrive(uint64_t driveOffset, std::span<uint8_t> out)
{
    if (!m_drive)
        return false;
    const uint64_t end = m_partition.start + m_partition.length;
    // The last test subtracts from the end, so a large size cannot overflow the sum.
    if (driveOffset < m_partition.start || driveOffset > end || out.size() > end - driveOffset)
        return false;
    return m_drive->ReadAt(driveOffset, out);
}

bool CExt3Volume::ReadBlock(uint32_t block, std::span<uint8_t> out)
{
    return ReadBlocks(block, 1, out);
}

bool CExt3Volume::ReadBlocks(uint32_t first, uint32_t count, std::span<uint8_t> out)
{
    if (m_blockSize == 0 || uint64_t(first) + count > m_sb.blocksCount)
        return false;
    const uint64_t bytes = uint64_t(count) * m_blockSize;
    // A larger buffer is accepted; only its first count blocks are filled.
    if (out.size() < bytes)
        return false;
    return ReadDrive(m_partition.start + uint64_t(first) * m_blockSize, out.first(bytes));
}

bool CExt3Volume::ReadInode(uint32_t n, TExt2InodeBytes& out)
{
    if (n == 0 || n > m_sb.inodesCount || m_sb.inodesPerGroup == 0)
        return false;
    // Inode numbers start at 1, hence the subtraction: with 2000 inodes per group, inode 2001 is
    // index 0 of group 1.
    const uint32_t group = (n - 1) / m_sb.inodesPerGroup;
    const uint32_t index = (n - 1) % m_sb.inodesPerGroup;
    CGroupDescriptor descriptor;
    if (!GroupDescriptor(group, descriptor) || !descriptor.valid)
        return false;
    // Buffered reads need no sector alignment: the inode's own bytes are read, nothing around them.
    return ReadDrive(descriptor.inodeTableOffset + uint64_t(index) * m_sb.inodeSize, out);
}

QString CExt3Volume::VolumeName() const
{
    const auto& name = m_sb.volumeName;
    size_t len = 0;
    // A name that fills the whole field has no closing zero, so the field's size bounds the scan
    // too.
    while (len < name.size() && name[len] != 0)
        ++len;
    return QString::fromUtf8(reinterpret_cast<const char*>(name.data()), qsizetype(len));
}

QString CExt3Volume::FileSystemUuid() const
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(m_sb.uuid.data()), qsizetype(m_sb.uuid.size())).toHex());
}

bool CExt3Volume::OnOpened()
{
    // The base class accepts no volume, so Open succeeds only for a subclass that overrides this.
    return false;
}
