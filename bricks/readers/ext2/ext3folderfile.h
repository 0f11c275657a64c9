#pragma once

#include "bricks/readers/ext2/ext3file.h"

#include <QList>
#include <QString>

// One listed directory entry; the name's bytes are taken as Latin-1 characters, so that any byte
// string round-trips.
struct TExt3FolderEntry
{
    uint32_t inode = 0;
    QString name;
};

inline constexpr uint8_t kExt2FileTypeRegular = 1;
inline constexpr uint8_t kExt2FileTypeFolder = 2;

// A directory of a volume.
class CExt3FolderFile : public CExt3File
{
public:
    using CExt3File::CExt3File;

    // Appends every entry of the given file type (kExt2FileTypeRegular, kExt2FileTypeFolder) in the
    // order the directory holds them. A malformed record ends the walk of its block; the next block
    // is walked all the same. False when the file was not rewound, is larger than any directory
    // can sensibly be, or a block cannot be read (entries found before stay appended).
    bool ListEntries(uint8_t fileType, QList<TExt3FolderEntry>& entries);

    // Directories larger than this are refused as damaged.
    static constexpr uint64_t kMaxFolderBytes = 128ull << 20;

private:
    uint8_t FileTypeOfInode(uint32_t inode);
};
