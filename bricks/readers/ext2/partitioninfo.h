#pragma once

#include <cstdint>
#include <QString>
#include <string>

// One partition of a drive, as the partition finder fills it and a volume opens it.
struct TPartitionInfo
{
    uint64_t start = 0;  // byte offset of the partition on the drive
    uint64_t length = 0; // bytes; 0 = up to the end of the drive
    uint32_t bytesPerSector = 512;
    uint32_t partitionIndex = 0; // position in the drive's layout, from 0 (see TMbrPartition)
    uint32_t diskSignature = 0;  // the drive's MBR disk signature
    std::string devicePath;      // the block device or image file holding the drive
    QString recorderFolder;      // "/" or the name of a root sub-folder holding "videodata"
};
