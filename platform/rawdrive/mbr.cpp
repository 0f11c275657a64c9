/*
 * Reads a drive's partition table and walks the boot records linked from its extended entries,
 * turning sector numbers into byte ranges. ReadMbrLayout resets the layout and takes the primary
 * entries, then followChain appends the logical ones. The next index, the visited sectors and the
 * read count are shared by all chains of a drive, so numbering continues and the limits hold
 * across them.
 */
#include "platform/rawdrive/mbr.h"

#include <algorithm>
#include <set>

namespace {

constexpr size_t kSignatureOffset = 0x1B8;
// Four entries of 16 bytes from 0x1BE (446) end at 510, where the boot mark begins.
constexpr size_t kTableOffset = 0x1BE;
constexpr size_t kEntrySize = 16;
constexpr uint32_t kMaxEbrReads = 1024;

uint32_t le32(std::span<const uint8_t> b, size_t off)
{
    if (off + 4 > b.size())
        return 0;
    // Put together byte by byte, so neither host byte order nor alignment matters: 78 56 34 12
    // gives 0x12345678.
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
           uint32_t(b[off + 3]) << 24;
}

struct TRawEntry
{
    uint8_t type;
    uint32_t relStart;
    uint32_t sectors;
};

TRawEntry rawEntry(std::span<const uint8_t> sector, int slot)
{
    // Callers test hasBootMark first, which guarantees the 512 bytes that slots 0 to 3 need.
    size_t at = kTableOffset + kEntrySize * slot;
    return {sector[at + 4], le32(sector, at + 8), le32(sector, at + 12)};
}

bool hasBootMark(std::span<const uint8_t> sector)
{
    return sector.size() >= 512 && sector[510] == 0x55 && sector[511] == 0xAA;
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Byte range of an entry, cut at the end of the drive; false when it starts past the end.
bool placeEntry(const CDrive& drive, TMbrPartition& p)
{
    const uint64_t ss = drive.SectorSize();
    p.start = p.startLba * ss;
    if (p.sectorCount == 0 || p.start >= drive.Size())
        return false;
    // On a drive of 1000 sectors, an entry of 200 sectors starting at 900 keeps the bytes of 100.
    p.length = std::min(p.sectorCount * ss, drive.Size() - p.start);
    return true;
}

void followChain(CDrive& drive, uint64_t base, uint64_t& nextIndex, std::vector<TMbrPartition>& out,
                 std::set<uint64_t>& visited, uint32_t& reads)
{
    std::vector<uint8_t> sector(drive.SectorSize());
    const uint64_t driveSectors = drive.Size() / drive.SectorSize();
    uint64_t cur = base;
    // next stays 0 when a record holds no link, and that ends the walk.
    while (cur != 0 && cur < driveSectors && reads < kMaxEbrReads && nextIndex < 4 + kMaxLogicalPartitions) {
        // A sector met before, in this chain or an earlier one, would make the walk loop.
        if (!visited.insert(cur).second)
            break;
        ++reads;
        if (!drive.ReadAt(cur * drive.SectorSize(), sector) || !hasBootMark(sector))
            break;
        uint64_t next = 0;
        for (int slot = 0; slot < 4; ++slot) {
            TRawEntry e = rawEntry(sector, slot);
            if (e.type == 0 || e.sectors == 0)
                continue;
            if (IsExtendedPartitionType(e.type)) {
                // Links to the next EBR count from the start of the extended partition.
                if (next == 0 && e.relStart != 0)
                    next = base + e.relStart;
                continue;
            }
            if (nextIndex >= 4 + kMaxLogicalPartitions)
                break;
            TMbrPartition p;
            p.type = e.type;
            p.logical = true;
            // A logical partition counts from its own boot record, not from base: a record at
            // 12048 with a relative start of 63 gives 12111.
            p.startLba = cur + e.relStart;
            p.sectorCount = e.sectors;
            if (placeEntry(drive, p)) {
                p.index = static_cast<uint32_t>(nextIndex);
                out.push_back(p);
            }
            // The number is used up even if the entry lies past the end of the drive, so the
            // partitions after it keep theirs.
            ++nextIndex;
        }
        cur = next;
    }
}

} // namespace

bool IsExtendedPartitionType(uint8_t type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

bool ReadMbrLayout(CDrive& drive, TDriveLayout& layout, std::string* error)
{
    // Filled in before the first read, so a failed call leaves no partitions of an earlier drive
    // behind.
    layout.devicePath = drive.Path();
    layout.size = drive.Size();
    layout.bytesPerSector = drive.SectorSize();
    layout.diskSignature = 0;
    layout.partitions.clear();

    std::vector<uint8_t> sector(drive.SectorSize());
    if (!drive.ReadAt(0, sector)) {
        setError(error, drive.Path() + ": cannot read the first sector");
        return false;
    }
    if (!hasBootMark(sector)) {
        setError(error, drive.Path() + ": no MBR partition table");
        return false;
    }
    layout.diskSignature = le32(sector, kSignatureOffset);

    std::vector<TMbrPartition> primaries;
    for (int slot = 0; slot < 4; ++slot) {
        TRawEntry e = rawEntry(sector, slot);
        if (e.type == 0 || e.sectors == 0)
            continue;
        TMbrPartition p;
        p.index = static_cast<uint32_t>(slot);
        p.type = e.type;
        p.extended = IsExtendedPartitionType(e.type);
        p.startLba = e.relStart;
        p.sectorCount = e.sectors;
        if (placeEntry(drive, p))
            primaries.push_back(p);
    }
    // The loop below runs over primaries while followChain appends to the layout's own vector;
    // iterating that one could leave its iterators invalid.
    layout.partitions = primaries;

    // Logical numbers start at 4 even when some primary slots are empty.
    uint64_t nextIndex = 4;
    // Sector 0 counts as visited, so no chain can read the primary table as one of its records.
    std::set<uint64_t> visited{0};
    uint32_t reads = 0;
    for (const TMbrPartition& p : primaries) {
        if (p.extended)
            followChain(drive, p.startLba, nextIndex, layout.partitions, visited, reads);
    }
    return true;
}

bool ReadDriveLayout(const std::string& path, TDriveLayout& layout, std::string* error)
{
    std::unique_ptr<CRawDrive> drive = CRawDrive::Open(path, error);
    // Open has already put the reason into *error.
    if (!drive)
        return false;
    return ReadMbrLayout(*drive, layout, error);
}
