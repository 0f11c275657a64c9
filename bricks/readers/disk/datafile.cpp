/*
 * Reads archive data files and keeps their header bytes in memory. Both header readers first drop
 * the kept header, read through ReadAt, and store the result only on full success. SetHeader
 * replaces bytes and checksum together, which SameHeader relies on when it compares size and
 * checksum instead of the contents.
 */
#include "bricks/readers/disk/datafile.h"

#include "bricks/messages/container/headerblock.h"

#include <algorithm>
#include <cstring>

CDataFile::CDataFile(CExt3Volume* volume, uint32_t inode) : CExt3File(volume, inode)
{
    SetHeader({});
}

void CDataFile::SetHeader(const QByteArray& bytes)
{
    mHeader = bytes;
    mChecksum = qChecksum(QByteArrayView(mHeader), Qt::ChecksumIso3309);
}

bool CDataFile::ReadAt(uint64_t offset, std::span<uint8_t> out)
{
    if (out.empty())
        return true;
    // Testing offset first keeps the subtraction from wrapping; comparing offset + out.size() with
    // Size() could overflow.
    if (offset >= Size() || out.size() > Size() - offset)
        return false;
    // A read that once ran past the end blocks the file until it is rewound.
    if ((!IsReady() || AtEnd()) && !Rewind())
        return false;
    return Seek(offset) && Read(out);
}

bool CDataFile::ReadHeaderPrefix(uint32_t n)
{
    SetHeader({});
    if (n > kMaxHeaderBytes)
        return false;
    QByteArray bytes(qsizetype(n), '\0');
    if (!ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), size_t(n))))
        return false;
    SetHeader(bytes);
    return true;
}

bool CDataFile::ReadSizedHeader(uint32_t& size)
{
    SetHeader({});
    uint8_t head[vrc3::kHeaderHeadSize];
    if (!ReadAt(0, head))
        return false;
    const vrc3::TSize block = vrc3::headerBlockSize(head);
    // Checked before the buffer is allocated, since the size comes from the file itself.
    if (!block.ok() || block.size > kMaxHeaderBytes || block.size > Size())
        return false;
    QByteArray bytes(qsizetype(block.size), '\0');
    if (!ReadAt(0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), block.size)))
        return false;
    SetHeader(bytes);
    size = uint32_t(block.size);
    return true;
}

uint32_t CDataFile::CopyHeader(std::span<uint8_t> out) const
{
    const size_t n = std::min(out.size(), size_t(mHeader.size()));
    // An empty span may have a null data pointer, which memcpy must not be given.
    if (n)
        std::memcpy(out.data(), mHeader.constData(), n);
    return uint32_t(n);
}

bool CDataFile::SameHeader(const CDataFile& other) const
{
    return mHeader.size() == other.mHeader.size() && mChecksum == other.mChecksum;
}
