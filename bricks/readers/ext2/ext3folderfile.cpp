/*
 * Walks a directory block by block and collects the entries of one file type. The folder must be
 * opened and rewound first, and blocks come through the base class's one-block buffer. Each
 * record's length leads to the next record, so it is checked before anything else in the record is
 * used.
 */
#include "bricks/readers/ext2/ext3folderfile.h"

#include "bricks/readers/ext2/ext2bytes.h"

using ext2bytes::le16;
using ext2bytes::le32;

// Turns the inode's mode into the codes directory entries use, so both sources compare alike. An
// unreadable inode gives 0, which matches neither regular files nor folders.
uint8_t CExt3FolderFile::FileTypeOfInode(uint32_t inode)
{
    TExt2InodeBytes raw{};
    if (!Volume()->ReadInode(inode, raw))
        return 0;
    switch (le16(raw, 0) & 0xF000) {
    case 0x8000:
        return kExt2FileTypeRegular;
    case 0x4000:
        return kExt2FileTypeFolder;
    case 0x2000:
        return 3;
    case 0x6000:
        return 4;
    case 0x1000:
        return 5;
    case 0xC000:
        return 6;
    case 0xA000:
        return 7;
    default:
        return 0;
    }
}

bool CExt3FolderFile::ListEntries(uint8_t fileType, QList<TExt3FolderEntry>& entries)
{
    if (!IsReady() || !Volume())
        return false;
    const TExt2Superblock& sb = Volume()->Superblock();
    const uint64_t fsBytes = uint64_t(sb.blocksCount) * sb.blockSize;
    if (Size() > kMaxFolderBytes || Size() > fsBytes)
        return false;
    // Without the file-type feature the type byte is the high byte of a 16-bit name length, and
    // the type comes from the entry's inode.
    const bool typed = sb.HasFileTypes();
    const uint32_t blockSize = Volume()->BlockSize();
    for (uint64_t b = 0; b < BlockCount(); ++b) {
        std::span<const uint8_t> block;
        if (!LoadBlock(b, block))
            return false;
        uint32_t off = 0;
        while (off + 8 <= blockSize) {
            const uint32_t inode = le32(block, off);
            const uint32_t recordLength = le16(block, off + 4);
            const uint32_t nameLength = typed ? block[off + 6] : le16(block, off + 6);
            // A length of 0 would keep the walk in place for ever. A 5-byte name needs 13 bytes,
            // so its record takes at least 16.
            if (recordLength < 8 || recordLength % 4 != 0 || nameLength + 8 > recordLength ||
                recordLength > blockSize - off)
                break;
            // Inode 0 marks an unused record; it is stepped over by its length like the others.
            if (inode != 0 && inode <= sb.inodesCount) {
                const uint8_t type = typed ? block[off + 7] : FileTypeOfInode(inode);
                if (type == fileType) {
                    const char* name = reinterpret_cast<const char*>(block.data() + off + 8);
                    entries.append({inode, QString::fromLatin1(name, qsizetype(nameLength))});
                }
            }
            off += recordLength;
        }
    }
    return true;
}
