#pragma once

#include "platform/rawdrive/drive.h"

#include <cstdint>
#include <string>
#include <vector>

// One entry of a drive's MBR layout. Primary table slots keep their slot number (0..3) as index;
// logical partitions of the extended chain follow from 4 in chain order, as Linux numbers them
// (index + 1 is the partition's number in /dev/sdaN).
struct TMbrPartition
{
    uint32_t index = 0;
    uint8_t type = 0;
    bool logical = false;
    bool extended = false; // an extended container, not a partition of its own
    uint64_t startLba = 0;
    uint64_t sectorCount = 0;
    uint64_t start = 0;  // bytes from the start of the drive
    uint64_t length = 0; // bytes, cut at the end of the drive
};

// What the partition scan needs of a drive: its sector size, disk signature and MBR entries.
struct TDriveLayout
{
    std::string devicePath;
    uint64_t size = 0;
    uint32_t bytesPerSector = 512;
    uint32_t diskSignature = 0;
    std::vector<TMbrPartition> partitions;
};

inline constexpr uint8_t kMbrTypeLinux = 0x83;
inline constexpr uint32_t kMaxLogicalPartitions = 128;

bool IsExtendedPartitionType(uint8_t type);

// Reads sector 0 and, for each extended entry, the chain of extended boot records. False, with a
// reason, when the drive has no MBR (no 0x55AA mark) or sector 0 cannot be read; a broken or looping
// EBR chain ends the chain quietly and keeps what was found before it.
bool ReadMbrLayout(CDrive& drive, TDriveLayout& layout, std::string* error = nullptr);

// Opens a device or image path read-only and reads its layout.
bool ReadDriveLayout(const std::string& path, TDriveLayout& layout, std::string* error = nullptr);
