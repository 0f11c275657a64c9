#pragma once

#include "bricks/readers/ext2/ext3file.h"

#include <QByteArray>

#include <cstdint>
#include <span>

// The data file of a recording: the archive bytes in the current container ("vrc3") or in the
// older form ("vrc"). It keeps the data header, the bytes a parser needs before any chunk of the
// file: for the current format the bytes before the first chunk, for the older one the file's
// leading header block.
class CDataFile : public CExt3File
{
public:
    // No data header is longer than this; a tag file that says otherwise is not believed.
    static constexpr uint32_t kMaxHeaderBytes = 1u << 20;

    CDataFile(CExt3Volume* volume, uint32_t inode);

    bool IsCurrentFormat() const { return mCurrentFormat; }
    void SetCurrentFormat(bool current) { mCurrentFormat = current; }

    // The first n bytes of the file as the header. False, and no header kept, when they cannot be
    // read (n beyond the file or beyond kMaxHeaderBytes included).
    bool ReadHeaderPrefix(uint32_t n);
    // The older format's header block at the start of the file, sized by its own length field.
    // False, and no header kept, when the file does not begin with a header block or the block
    // would run past the end of the file.
    bool ReadSizedHeader(uint32_t& size);

    const QByteArray& Header() const { return mHeader; }
    uint16_t HeaderChecksum() const { return mChecksum; }
    // Copies the header to the front of out (at most out's size); returns the bytes copied.
    uint32_t CopyHeader(std::span<uint8_t> out) const;
    // Equal header sizes and checksums.
    bool SameHeader(const CDataFile& other) const;

    // Fills out with the bytes at offset; false when they do not all lie in the file or cannot
    // be read. Positions are 64-bit: data files may exceed 4 GiB.
    bool ReadAt(uint64_t offset, std::span<uint8_t> out);

private:
    void SetHeader(const QByteArray& bytes);

    QByteArray mHeader;
    uint16_t mChecksum = 0;
    bool mCurrentFormat = true;
};
