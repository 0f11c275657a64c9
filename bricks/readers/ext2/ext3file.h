#pragma once

#include "bricks/readers/ext2/ext3volume.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// One file of a volume, by inode number, read through the classic block pointers: 12 direct, then
// single-, double- and triple-indirect. A pointer 0 is a hole and reads as zeros. The file is bound
// to a volume by Open, becomes usable after Rewind, and keeps its position across reads. It does
// not own the volume and must not outlive it.
class CExt3File
{
public:
    CExt3File();
    CExt3File(CExt3Volume* volume, uint32_t inode);
    virtual ~CExt3File();
    CExt3File(const CExt3File&) = delete;
    CExt3File& operator=(const CExt3File&) = delete;

    // Binds the file to an inode of the volume. False when the inode cannot be read or is stored in
    // a way this reader does not follow (extents, inline data); the file then has size 0.
    virtual bool Open(CExt3Volume* volume, uint32_t inode);
    // Back to position 0 with the end flag cleared; needed before the first read, seek or mapping.
    virtual bool Rewind();
    virtual bool IsReady() const;

    uint32_t Inode() const { return m_inode; }
    uint16_t Mode() const;
    bool IsDirectory() const { return (Mode() & 0xF000) == 0x4000; }
    bool IsRegular() const { return (Mode() & 0xF000) == 0x8000; }
    uint64_t Size() const { return m_size; }
    uint64_t ChangeTime() const; // milliseconds since 1970
    uint64_t BlockCount() const { return m_blockCount; }
    uint64_t Position() const { return m_position; }
    bool AtEnd() const { return m_end; }

    // False at or past the end of the file (an empty file has no position to seek to).
    bool Seek(uint64_t position);
    // Reads count bytes at the position. A read that would pass the end transfers nothing, sets the
    // end flag and still returns true; every read after that fails until Rewind. A caller that
    // wants the tail asks for exactly Size() - Position() bytes. A device error returns false and
    // leaves the position where it was.
    bool Read(void* buffer, size_t count, size_t& transferred);
    // Fills the whole span, or fails.
    bool Read(std::span<uint8_t> out);

    // The file-system block holding logical block index (0 = a hole). False when the index is past
    // the file's blocks or a pointer block cannot be read or names a block outside the volume.
    bool MapBlock(uint64_t index, uint32_t& block);

protected:
    CExt3Volume* Volume() const { return m_volume; }
    // Reads the logical block into the file's one-block buffer (zeros for a hole).
    bool LoadBlock(uint64_t index, std::span<const uint8_t>& data);

private:
    struct TPointerBlock
    {
        bool loaded = false;
        uint32_t block = 0;
        std::vector<uint32_t> entries;
    };

    uint32_t BlockPointer(int slot) const;
    bool LoadPointers(uint32_t block, TPointerBlock& cache);
    bool ReadWholeBlocks(uint64_t index, uint64_t count, uint8_t* out, uint64_t& done);

    TExt2InodeBytes m_inodeBytes{};
    CExt3Volume* m_volume = nullptr;
    uint32_t m_inode = 0;
    uint64_t m_size = 0;
    uint32_t m_blockSize = 0;
    uint64_t m_blockCount = 0;
    uint64_t m_position = 0;
    uint32_t m_pointersPerBlock = 0; // p: block pointers in one block
    uint64_t m_singleLimit = 0;      // 12 + p
    uint64_t m_doubleLimit = 0;      // 12 + p + p^2
    uint64_t m_tripleLimit = 0;      // 12 + p + p^2 + p^3
    bool m_end = true;
    bool m_ready = false;

    std::vector<uint8_t> m_data;       // one block of file data
    uint64_t m_dataIndex = UINT64_MAX; // the logical block m_data holds
    std::vector<uint8_t> m_scratch;    // raw bytes of a pointer block being loaded
    TPointerBlock m_leaf;              // pointers to data blocks
    TPointerBlock m_double;            // the double-indirect block, or one under the triple-indirect
    TPointerBlock m_triple;            // the triple-indirect block
};
