#pragma once

#include "bricks/readers/ext2/partitioninfo.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// A recorder partition is named "signature:uuid@folder": the drive's MBR disk signature in
// hexadecimal, the file system's UUID as 32 lower-case hexadecimal digits, and the recorder folder
// ("/" or a root sub-folder's name). The launcher's disk list writes these names and the disk
// reader finds the partition again by them, over the same drives (ListDrives()).

struct TPartitionName
{
    uint32_t diskSignature = 0;
    QString uuid;
    QString folder;
};

// Splits a name at its first ':' and the first '@' after it; false without both, or when the
// signature is not hexadecimal. The signature may be written in either letter case.
bool ParsePartitionName(const QString& text, TPartitionName& name);
// "%08x:uuid", the disk's name as the launcher shows it.
QString DiscName(uint32_t diskSignature, const QString& uuid);
// "%08x:uuid@folder".
QString PartitionName(uint32_t diskSignature, const QString& uuid, const QString& folder);

// One recorder partition found on the drives.
struct TRecorderPartition
{
    TPartitionInfo partition; // recorderFolder left empty
    QString uuid;
    QStringList folders;
    QString discName;
};

// Every type-0x83 MBR partition of the given drives that holds a recorder folder, in drive order,
// then layout order. Drives that cannot be opened or have no MBR are skipped quietly.
std::vector<TRecorderPartition> ScanRecorderPartitions(const std::vector<std::string>& drives);
std::vector<TRecorderPartition> ScanRecorderPartitions();

// Walks the drives for the partition a name describes.
class CExt2PartitionFinder
{
public:
    CExt2PartitionFinder();
    virtual ~CExt2PartitionFinder();

    // Over ListDrives(): block devices, then the images of OSTROVID_DISK_IMAGES.
    bool Find(const QString& text);
    bool Find(const QString& text, const std::vector<std::string>& drives);

    // The partition found, its recorder folder filled in; valid after Find returned true.
    const TPartitionInfo& Partition() const { return m_partition; }

private:
    TPartitionInfo m_partition;
};
