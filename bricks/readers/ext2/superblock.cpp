/*
 * Turns the raw superblock bytes into checked fields and derived sizes, or into a reason in words
 * for refusing the file system. The order of the steps matters: magic number and revision come
 * first, then the feature words, then the geometry, where each check relies on the limits set by
 * those before it. The divisions and shifts are reached only after their operands have been
 * bounded. After a failure the structure may be partly filled, so its contents count only when the
 * result is true.
 */
#include "bricks/readers/ext2/superblock.h"

#include "bricks/readers/ext2/ext2bytes.h"

#include <algorithm>
#include <QStringList>

using ext2bytes::le16;
using ext2bytes::le32;

namespace {

struct TFeatureName
{
    uint32_t bit;
    const char* name;
};

constexpr TFeatureName kIncompatNames[] = {
    {0x0001, "compression"}, {0x0008, "journal_dev"}, {0x0010, "meta_bg"},   {0x0040, "extents"},
    {0x0080, "64bit"},       {0x0100, "mmp"},         {0x0200, "flex_bg"},   {0x0400, "ea_inode"},
    {0x1000, "dirdata"},     {0x2000, "csum_seed"},   {0x4000, "large_dir"}, {0x8000, "inline_data"},
    {0x10000, "encrypt"},    {0x20000, "casefold"},
};

constexpr TFeatureName kRoCompatNames[] = {
    {0x0008, "huge_file"},   {0x0010, "uninit_bg"}, {0x0020, "dir_nlink"},
    {0x0040, "extra_isize"}, {0x0200, "bigalloc"},
};

// Each named bit is cleared once listed, so whatever remains is unknown and reported as one
// number: 0x40040 gives "extents" and "unknown 0x40000".
template <size_t N> QStringList featureNames(uint32_t bits, const TFeatureName (&names)[N])
{
    QStringList out;
    for (const TFeatureName& f : names) {
        if (bits & f.bit) {
            out << QString::fromLatin1(f.name);
            bits &= ~f.bit;
        }
    }
    if (bits)
        out << QStringLiteral("unknown 0x%1").arg(bits, 0, 16);
    return out;
}

bool fail(QString& reason, const QString& text)
{
    reason = text;
    return false;
}

// Rounds up, so that a partly filled last unit counts as a whole one: 8193 over 8192 gives 2. The
// divisor must not be 0, and the quotient must fit 32 bits.
uint32_t ceilDiv(uint64_t a, uint64_t b)
{
    return static_cast<uint32_t>((a + b - 1) / b);
}

} // namespace

bool ParseSuperblock(std::span<const uint8_t> b, uint64_t partitionLength, TExt2Superblock& sb,
                     QString& reason)
{
    // The fixed offsets below reach up to byte 135, so this one test keeps all the reads inside
    // the span.
    if (b.size() < kSuperblockSize)
        return fail(reason, QStringLiteral("the superblock is cut short"));
    sb = TExt2Superblock{};
    sb.inodesCount = le32(b, 0);
    sb.blocksCount = le32(b, 4);
    sb.firstDataBlock = le32(b, 20);
    sb.logBlockSize = le32(b, 24);
    sb.blocksPerGroup = le32(b, 32);
    sb.inodesPerGroup = le32(b, 40);
    sb.magic = le16(b, 56);
    sb.revisionLevel = le32(b, 76);
    sb.inodeSize = le16(b, 88);
    sb.featureCompat = le32(b, 92);
    sb.featureIncompat = le32(b, 96);
    sb.featureRoCompat = le32(b, 100);
    std::copy_n(b.begin() + 104, 16, sb.uuid.begin());
    std::copy_n(b.begin() + 120, 16, sb.volumeName.begin());

    if (sb.magic != kExt2Magic)
        return fail(reason, QStringLiteral("no ext2/ext3 file system here (magic number 0x%1, not 0xef53)")
                                .arg(sb.magic, 4, 16, QLatin1Char('0')));
    if (sb.revisionLevel > 1)
        return fail(reason, QStringLiteral("unknown file system revision %1").arg(sb.revisionLevel));
    if (sb.revisionLevel == 0) {
        // The first revision has fixed inodes and no feature words.
        sb.inodeSize = 128;
        // With the words zeroed, whatever a revision 0 superblock stores there cannot be taken for
        // features in the checks below.
        sb.featureCompat = sb.featureIncompat = sb.featureRoCompat = 0;
    }
    // The two masks work in opposite ways. An incompatible feature is refused unless it is known
    // to be readable, so unknown bits are refused as well. A read-only-compatible one is refused
    // only when listed, since by the format's convention such features do not stop a reader.
    QStringList refused = featureNames(sb.featureIncompat & ~kReadableIncompat, kIncompatNames);
    refused += featureNames(sb.featureRoCompat & kRefusedRoCompat, kRoCompatNames);
    if (!refused.isEmpty())
        return fail(reason,
                    QStringLiteral("the file system uses features this ext2/ext3 reader cannot read: %1")
                        .arg(refused.join(QStringLiteral(", "))));

    // Bounded before the shift: 6 gives 65536-byte blocks, and a large stored value would shift
    // past the width of the type.
    if (sb.logBlockSize > 6)
        return fail(reason, QStringLiteral("block size 1024 << %1 is out of range").arg(sb.logBlockSize));
    sb.blockSize = 1024u << sb.logBlockSize;
    // A group's block and inode bitmaps take one block each with one bit per entry, so 4096-byte
    // blocks allow at most 32768 of either.
    const uint32_t bitsPerBlock = sb.blockSize * 8;
    if (sb.blocksPerGroup == 0 || sb.blocksPerGroup > bitsPerBlock)
        return fail(reason, QStringLiteral("%1 blocks per group is out of range").arg(sb.blocksPerGroup));
    if (sb.inodesPerGroup == 0 || sb.inodesPerGroup > bitsPerBlock)
        return fail(reason, QStringLiteral("%1 inodes per group is out of range").arg(sb.inodesPerGroup));
    // The last test accepts only powers of two: 256 & 255 is 0, but 384 & 383 is 256. Together
    // with the upper limit this means that no inode straddles two blocks.
    if (sb.inodeSize < 128 || sb.inodeSize > sb.blockSize || (sb.inodeSize & (sb.inodeSize - 1)) != 0)
        return fail(reason, QStringLiteral("inode size %1 is out of range").arg(sb.inodeSize));
    // The superblock lies at byte 1024, which is block 1 when blocks are 1024 bytes and part of
    // block 0 when they are larger.
    const uint32_t wantedFirst = sb.blockSize == 1024 ? 1 : 0;
    if (sb.firstDataBlock != wantedFirst)
        return fail(reason, QStringLiteral("first data block %1 does not suit %2-byte blocks")
                                .arg(sb.firstDataBlock)
                                .arg(sb.blockSize));
    // Requires a block after the superblock's, and also keeps the subtraction for the group count
    // from wrapping below zero.
    if (sb.blocksCount <= sb.firstDataBlock + 1)
        return fail(reason, QStringLiteral("the file system has %1 blocks").arg(sb.blocksCount));
    const uint64_t fsBytes = uint64_t(sb.blocksCount) * sb.blockSize;
    if (fsBytes > partitionLength)
        return fail(reason,
                    QStringLiteral("the file system (%1 bytes) is larger than its partition (%2 bytes)")
                        .arg(fsBytes)
                        .arg(partitionLength));

    // The last group may be short: 100000 blocks from block 0, at 32768 per group, make 4 groups.
    sb.groupCount = ceilDiv(uint64_t(sb.blocksCount) - sb.firstDataBlock, sb.blocksPerGroup);
    // Inode 2 is the root folder, so fewer than two inodes cannot hold a file system. The product
    // is taken in 64 bits because it can exceed 32.
    if (sb.inodesCount < 2 || uint64_t(sb.inodesCount) > uint64_t(sb.groupCount) * sb.inodesPerGroup)
        return fail(reason, QStringLiteral("%1 inodes do not fit %2 groups of %3")
                                .arg(sb.inodesCount)
                                .arg(sb.groupCount)
                                .arg(sb.inodesPerGroup));
    // For example, 8192 inodes of 256 bytes in 4096-byte blocks take 512 blocks.
    sb.inodeTableBlocks = ceilDiv(uint64_t(sb.inodesPerGroup) * sb.inodeSize, sb.blockSize);
    if (sb.inodeTableBlocks > sb.blocksPerGroup)
        return fail(reason, QStringLiteral("an inode table of %1 blocks does not fit a group of %2")
                                .arg(sb.inodeTableBlocks)
                                .arg(sb.blocksPerGroup));
    // The descriptor table starts in the block after the superblock's and must lie in the file system.
    const uint64_t tableBlocks = ceilDiv(uint64_t(sb.groupCount) * 32, sb.blockSize);
    if (sb.firstDataBlock + 1 + tableBlocks > sb.blocksCount)
        return fail(reason, QStringLiteral("the group descriptor table passes the end of the file system"));
    reason.clear();
    return true;
}
