/*
 * Reads a file's bytes by translating logical blocks to disk blocks through the inode's pointers.
 * Open resets all state and loads the inode, and Rewind must follow before Read works. Read splits
 * a request into partial blocks, which pass through a one-block buffer, and runs of whole blocks,
 * which go straight into the caller's memory. Both paths map through the same three cached pointer
 * blocks, so even a lookup changes the object.
 */
#include "bricks/readers/ext2/ext3file.h"

#include "bricks/readers/ext2/ext2bytes.h"

#include <algorithm>
#include <cstring>

using ext2bytes::le16;
using ext2bytes::le32;

namespace {

constexpr int kDirectPointers = 12;
constexpr int kBlockPointerOffset = 40;
constexpr uint32_t kExtentsFlag = 0x00080000;
constexpr uint32_t kInlineDataFlag = 0x10000000;
// Longest run of contiguous blocks fetched with one device read.
constexpr uint64_t kMaxRunBlocks = 2048;

} // namespace

CExt3File::CExt3File() = default;

CExt3File::CExt3File(CExt3Volume* volume, uint32_t inode)
{
    // Virtual calls in a constructor do not reach a derived override, so this is Open of this
    // class alone. Its result is not passed on.
    CExt3File::Open(volume, inode);
}

CExt3File::~CExt3File() = default;

bool CExt3File::Open(CExt3Volume* volume, uint32_t inode)
{
    m_volume = volume;
    m_inode = inode;
    // Everything is reset before the first check, so a failed Open leaves size 0 and no data of
    // the file bound before.
    m_inodeBytes.fill(0);
    m_size = 0;
    m_blockCount = 0;
    m_position = 0;
    m_end = true;
    m_ready = false;
    m_dataIndex = UINT64_MAX;
    m_leaf = m_double = m_triple = TPointerBlock{};
    m_blockSize = volume ? volume->BlockSize() : 0;
    if (m_blockSize == 0)
        return false;

    // With 1024-byte blocks p is 256 and the limits are 268, 65804 and 16843020. The 64-bit type
    // keeps p cubed from overflowing with large blocks.
    const uint64_t p = m_blockSize / 4;
    m_pointersPerBlock = static_cast<uint32_t>(p);
    m_singleLimit = kDirectPointers + p;
    m_doubleLimit = m_singleLimit + p * p;
    m_tripleLimit = m_doubleLimit + p * p * p;
    m_data.resize(m_blockSize);
    m_scratch.resize(m_blockSize);

    TExt2InodeBytes raw{};
    if (!volume->ReadInode(inode, raw))
        return false;
    // Files stored in extent trees or inside the inode would be misread through block pointers.
    if (le32(raw, 32) & (kExtentsFlag | kInlineDataFlag))
        return false;
    // The inode bytes must be stored first, because IsRegular reads the mode from them. Only
    // regular files of revision 1 and later use the field at 108 as the upper half of the size.
    m_inodeBytes = raw;
    m_size = le32(raw, 4);
    if (IsRegular() && volume->Superblock().revisionLevel >= 1)
        m_size |= uint64_t(le32(raw, 108)) << 32;
    m_blockCount = (m_size + m_blockSize - 1) / m_blockSize;
    return true;
}

bool CExt3File::Rewind()
{
    if (!m_volume || m_blockSize == 0)
        return false;
    m_end = false;
    m_ready = true;
    m_position = 0;
    return true;
}

bool CExt3File::IsReady() const
{
    return m_ready;
}

uint16_t CExt3File::Mode() const
{
    return le16(m_inodeBytes, 0);
}

uint64_t CExt3File::ChangeTime() const
{
    return uint64_t(le32(m_inodeBytes, 12)) * 1000;
}

uint32_t CExt3File::BlockPointer(int slot) const
{
    return le32(m_inodeBytes, kBlockPointerOffset + 4 * size_t(slot));
}

bool CExt3File::Seek(uint64_t position)
{
    // Seeking does not clear the end flag; that takes a Rewind.
    if (position >= m_size)
        return false;
    m_position = position;
    return true;
}

bool CExt3File::LoadPointers(uint32_t block, TPointerBlock& cache)
{
    // Each cache is keyed by its disk block number, so reading in order fetches a pointer block
    // once for all the blocks it lists.
    if (cache.loaded && cache.block == block)
        return true;
    cache.loaded = false;
    if (block == 0) {
        // A hole in the pointer tree: every block under it is a hole as well.
        cache.entries.assign(m_pointersPerBlock, 0);
    } else {
        if (!m_volume->ReadBlock(block, m_scratch))
            return false;
        cache.entries.resize(m_pointersPerBlock);
        for (uint32_t i = 0; i < m_pointersPerBlock; ++i)
            cache.entries[i] = le32(m_scratch, 4 * size_t(i));
    }
    cache.block = block;
    cache.loaded = true;
    return true;
}

bool CExt3File::MapBlock(uint64_t index, uint32_t& block)
{
    block = 0;
    if (!m_volume || index >= m_blockCount)
        return false;
    const uint64_t p = m_pointersPerBlock;
    uint32_t found = 0;
    if (index < kDirectPointers) {
        found = BlockPointer(int(index));
    } else if (index < m_singleLimit) {
        if (!LoadPointers(BlockPointer(12), m_leaf))
            return false;
        found = m_leaf.entries[index - kDirectPointers];
    } else if (index < m_doubleLimit) {
        // With p = 256, index 1000 gives j = 732: entry 732 / 256 = 2 of the double-indirect block
        // names the leaf, and entry 732 % 256 = 220 of the leaf names the data block.
        const uint64_t j = index - m_singleLimit;
        if (!LoadPointers(BlockPointer(13), m_double) || !LoadPointers(m_double.entries[j / p], m_leaf))
            return false;
        found = m_leaf.entries[j % p];
    } else if (index < m_tripleLimit) {
        const uint64_t j = index - m_doubleLimit;
        // The loads must run from the top down, as each takes its block number from the one
        // before.
        if (!LoadPointers(BlockPointer(14), m_triple) ||
            !LoadPointers(m_triple.entries[j / (p * p)], m_double) ||
            !LoadPointers(m_double.entries[(j / p) % p], m_leaf))
            return false;
        found = m_leaf.entries[j % p];
    } else {
        return false;
    }
    // A damaged pointer beyond the volume is refused here; 0 passes as a hole.
    if (found >= m_volume->Superblock().blocksCount)
        return false;
    block = found;
    return true;
}

bool CExt3File::LoadBlock(uint64_t index, std::span<const uint8_t>& data)
{
    if (index != m_dataIndex) {
        uint32_t block = 0;
        // The buffer is marked as holding nothing first, since a failed read may leave it partly
        // overwritten.
        m_dataIndex = UINT64_MAX;
        if (!MapBlock(index, block))
            return false;
        if (block == 0)
            std::fill(m_data.begin(), m_data.end(), uint8_t(0));
        else if (!m_volume->ReadBlock(block, m_data))
            return false;
        m_dataIndex = index;
    }
    data = m_data;
    return true;
}

bool CExt3File::ReadWholeBlocks(uint64_t index, uint64_t count, uint8_t* out, uint64_t& done)
{
    done = 0;
    uint32_t first = 0;
    if (!MapBlock(index, first))
        return false;
    // Gather the longest run of holes, or of blocks that lie one after another on the disk.
    uint64_t run = 1;
    const uint64_t limit = std::min(count, kMaxRunBlocks);
    for (uint32_t next = 0; run < limit; ++run) {
        if (!MapBlock(index + run, next))
            return false;
        // Disk blocks 50, 51, 52, 90 give a run of 3. A hole ends a run of real blocks, and a real
        // block ends a run of holes.
        if (first == 0 ? next != 0 : uint64_t(next) != uint64_t(first) + run)
            break;
    }
    const uint64_t bytes = run * m_blockSize;
    if (first == 0)
        std::memset(out, 0, bytes);
    else if (!m_volume->ReadBlocks(first, static_cast<uint32_t>(run), std::span<uint8_t>(out, bytes)))
        return false;
    done = run;
    return true;
}

bool CExt3File::Read(void* buffer, size_t count, size_t& transferred)
{
    transferred = 0;
    if (m_end || !m_ready || (!buffer && count != 0))
        return false;
    if (count == 0)
        return true;
    // Comparing with the remaining bytes avoids the overflow that adding count to the position
    // could cause.
    if (m_position > m_size || count > m_size - m_position) {
        m_end = true;
        return true;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t pos = m_position;
    size_t left = count;
    while (left > 0) {
        const uint64_t index = pos / m_blockSize;
        const uint32_t offset = static_cast<uint32_t>(pos % m_blockSize);
        size_t n = 0;
        // With 1024-byte blocks, 3000 bytes from position 1000 are read as 24 through the buffer,
        // 2048 directly, then 928 through the buffer.
        if (offset != 0 || left < m_blockSize) {
            std::span<const uint8_t> data;
            if (!LoadBlock(index, data))
                return false;
            n = std::min<size_t>(m_blockSize - offset, left);
            std::memcpy(out, data.data() + offset, n);
        } else {
            uint64_t blocks = 0;
            if (!ReadWholeBlocks(index, left / m_blockSize, out, blocks))
                return false;
            n = static_cast<size_t>(blocks * m_blockSize);
        }
        out += n;
        pos += n;
        left -= n;
    }
    // The position moves only after every piece has arrived; on a failure the caller's buffer may
    // already be partly filled.
    m_position = pos;
    transferred = count;
    return true;
}

bool CExt3File::Read(std::span<uint8_t> out)
{
    size_t n = 0;
    // Comparing the count turns a read past the end, which the other overload reports as true with
    // 0 bytes, into a failure.
    return Read(out.data(), out.size(), n) && n == out.size();
}
