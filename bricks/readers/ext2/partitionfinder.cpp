/*
 * Finds recorder partitions in two ways, by listing them or by searching for the one a name
 * describes, through one shared walk over the drives. The walk reads a drive's layout, opens a
 * scanner on its Linux partitions and hands each opened one to a visitor, which collects or
 * compares. The scanner lives only for that visit, so visitors copy what they keep. Names are
 * split and built here too, in one common form.
 */
#include "bricks/readers/ext2/partitionfinder.h"

#include "platform/rawdrive/drivelist.h"
#include "platform/rawdrive/mbr.h"
#include "bricks/readers/ext2/partitionscaner.h"

#include <functional>

namespace {

TPartitionInfo partitionInfo(const TDriveLayout& layout, const TMbrPartition& p)
{
    TPartitionInfo info;
    info.start = p.start;
    info.length = p.length;
    info.bytesPerSector = layout.bytesPerSector;
    info.partitionIndex = p.index;
    info.diskSignature = layout.diskSignature;
    info.devicePath = layout.devicePath;
    return info;
}

// Opens a scanner on every ext2-type partition of the drives; the visitor returns false to stop.
void forEachLinuxPartition(
    const std::vector<std::string>& drives, uint32_t onlySignature, bool filter,
    const std::function<bool(const TPartitionInfo&, const CExt3PartitionScaner&)>& visit)
{
    for (const std::string& path : drives) {
        TDriveLayout layout;
        if (!ReadDriveLayout(path, layout))
            continue;
        // A separate flag switches the filter on, because 0 is itself a possible signature. Drives
        // that share a signature are walked in turn, and the visitor decides between them.
        if (filter && layout.diskSignature != onlySignature)
            continue;
        for (const TMbrPartition& p : layout.partitions) {
            if (p.extended || p.type != kMbrTypeLinux)
                continue;
            const TPartitionInfo info = partitionInfo(layout, p);
            CExt3PartitionScaner scanner;
            // A partition that does not open is passed over without a visit. A false from the
            // visitor ends the walk over all drives, not just this one.
            if (scanner.Open(info) && !visit(info, scanner))
                return;
        }
    }
}

} // namespace

bool ParsePartitionName(const QString& text, TPartitionName& name)
{
    // The '@' is found first and the ':' only looked for before it, so the folder may contain
    // both: "1a2b:uuid@a:b@c" gives the folder "a:b@c".
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return false;
    const QString head = text.left(at);
    const qsizetype colon = head.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    bool ok = false;
    // An empty signature, or one above 32 bits, fails here too. By then name has been written to,
    // so it is meaningful only after a true result.
    name.diskSignature = head.left(colon).toUInt(&ok, 16);
    if (!ok)
        return false;
    name.uuid = head.mid(colon + 1);
    name.folder = text.mid(at + 1);
    return true;
}

QString DiscName(uint32_t diskSignature, const QString& uuid)
{
    return QStringLiteral("%1:%2").arg(diskSignature, 8, 16, QLatin1Char('0')).arg(uuid);
}

QString PartitionName(uint32_t diskSignature, const QString& uuid, const QString& folder)
{
    return DiscName(diskSignature, uuid) + QLatin1Char('@') + folder;
}

std::vector<TRecorderPartition> ScanRecorderPartitions(const std::vector<std::string>& drives)
{
    std::vector<TRecorderPartition> found;
    forEachLinuxPartition(drives, 0, false,
                          [&](const TPartitionInfo& info, const CExt3PartitionScaner& scanner) {
                              if (!scanner.Folders().isEmpty())
                                  found.push_back({info, scanner.UuidText(), scanner.Folders(),
                                                   DiscName(info.diskSignature, scanner.UuidText())});
                              return true;
                          });
    return found;
}

std::vector<TRecorderPartition> ScanRecorderPartitions()
{
    return ScanRecorderPartitions(ListDrives());
}

CExt2PartitionFinder::CExt2PartitionFinder() = default;
CExt2PartitionFinder::~CExt2PartitionFinder() = default;

bool CExt2PartitionFinder::Find(const QString& text)
{
    return Find(text, ListDrives());
}

bool CExt2PartitionFinder::Find(const QString& text, const std::vector<std::string>& drives)
{
    // Cleared before the name is parsed, so a failed search does not leave the previous result
    // behind.
    m_partition = TPartitionInfo{};
    TPartitionName wanted;
    if (!ParsePartitionName(text, wanted))
        return false;
    bool found = false;
    forEachLinuxPartition(drives, wanted.diskSignature, true,
                          [&](const TPartitionInfo& info, const CExt3PartitionScaner& scanner) {
                              if (scanner.UuidText() != wanted.uuid || !scanner.HasFolder(wanted.folder))
                                  return true;
                              m_partition = info;
                              m_partition.recorderFolder = wanted.folder;
                              found = true;
                              // Stops at the first match, so drive order decides when two
                              // partitions fit the name.
                              return false;
                          });
    return found;
}
