#pragma once

#include <array>
#include <cstdint>
#include <QString>
#include <span>

// The fields of the ext2 superblock this reader uses, checked for sense before anything else of the
// file system is read.
struct TExt2Superblock
{
    uint32_t inodesCount = 0;
    uint32_t blocksCount = 0;
    uint32_t firstDataBlock = 0;
    uint32_t logBlockSize = 0;
    uint32_t blocksPerGroup = 0;
    uint32_t inodesPerGroup = 0;
    uint16_t magic = 0;
    uint32_t revisionLevel = 0;
    uint16_t inodeSize = 0;
    uint32_t featureCompat = 0;
    uint32_t featureIncompat = 0;
    uint32_t featureRoCompat = 0;
    std::array<uint8_t, 16> uuid{};
    std::array<uint8_t, 16> volumeName{};

    // Derived once the fields have been checked.
    uint32_t blockSize = 0;
    uint32_t groupCount = 0;
    uint32_t inodeTableBlocks = 0; // blocks of one group's inode table

    bool HasFileTypes() const { return featureIncompat & 0x0002; }
    bool HasLargeFiles() const { return featureRoCompat & 0x0002; }
};

inline constexpr uint32_t kSuperblockOffset = 1024;
inline constexpr uint32_t kSuperblockSize = 1024;
inline constexpr uint16_t kExt2Magic = 0xEF53;

// Incompatible features this reader can follow: file types in directory entries, and a journal
// that still needs recovery (the journal is never replayed; ext3 is read as ext2).
inline constexpr uint32_t kReadableIncompat = 0x0002 | 0x0004;
// Read-only-compatible features that change what the reader would see: huge files, group
// descriptor checksums, directory link counts beyond the limit, extra inode size, clusters.
inline constexpr uint32_t kRefusedRoCompat = 0x0008 | 0x0010 | 0x0020 | 0x0040 | 0x0200;

// Reads and checks a superblock; partitionLength bounds the file system's size. On failure the
// reason says what is wrong in words.
bool ParseSuperblock(std::span<const uint8_t> bytes, uint64_t partitionLength, TExt2Superblock& sb,
                     QString& reason);
