/*
 * Builds the list of candidate drives from directory entries and an environment variable, without
 * opening a device. Each entry name is parsed into a kind with numeric or letter keys, the keys
 * are sorted, and the names become paths under the device directory. Image paths are appended
 * after that and repeats dropped.
 */
#include "platform/rawdrive/drivelist.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// The order of the enumerators is the order of the kinds in the list, because the comparison looks
// at the kind first.
enum class EDiskKind
{
    Scsi,
    Nvme,
    Mmc,
    Virtio,
    Loop
};

struct TDiskName
{
    EDiskKind kind;
    // Sort key within the kind: the numbers of the name, or the letter suffix's length and text.
    uint64_t first = 0;
    uint64_t second = 0;
    std::string letters;
    std::string name;

    bool operator<(const TDiskName& o) const
    {
        return std::tie(kind, first, second, letters, name) <
               std::tie(o.kind, o.first, o.second, o.letters, o.name);
    }
};

bool allDigits(const std::string& s)
{
    // The limit of nine digits keeps std::stoull from throwing for a number out of range.
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool allLower(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool startsWith(const std::string& s, const char* prefix, std::string& rest)
{
    std::string p(prefix);
    // A name shorter than the prefix compares unequal, so no separate length check is needed
    // before substr.
    if (s.compare(0, p.size(), p) != 0)
        return false;
    rest = s.substr(p.size());
    return true;
}

bool lettersName(const std::string& name, const char* prefix, EDiskKind kind, TDiskName& out)
{
    std::string rest;
    // A digit after the letters marks a partition: sda1 leaves "a1", which is refused.
    if (!startsWith(name, prefix, rest) || !allLower(rest))
        return false;
    // The suffix length is the first key, so sdz (1) sorts before sdaa (2) although "aa" is the
    // smaller text.
    out = {kind, rest.size(), 0, rest, name};
    return true;
}

bool loopHasBackingFile(const fs::path& sysEntry)
{
    // A loop device with no image attached has no such file, and the failed open then counts as no
    // backing file.
    std::ifstream in(sysEntry / "loop" / "backing_file");
    std::string line;
    return in && std::getline(in, line) && !line.empty();
}

// Recognises the names of whole disks; partitions, optical drives, RAM disks, zram, device-mapper
// and MMC boot or RPMB areas are not disks a recorder's drive can be on.
bool parseDiskName(const std::string& name, const fs::path& sysEntry, TDiskName& out)
{
    std::string rest;
    if (lettersName(name, "sd", EDiskKind::Scsi, out) || lettersName(name, "vd", EDiskKind::Virtio, out))
        return true;
    if (startsWith(name, "nvme", rest)) {
        // nvme0n1 splits into controller 0 and namespace 1. The partition nvme0n1p2 leaves "1p2",
        // which is not all digits, and nvme0 has no second n.
        size_t n = rest.find('n');
        if (n == std::string::npos)
            return false;
        std::string ctrl = rest.substr(0, n), ns = rest.substr(n + 1);
        if (!allDigits(ctrl) || !allDigits(ns))
            return false;
        out = {EDiskKind::Nvme, std::stoull(ctrl), std::stoull(ns), {}, name};
        return true;
    }
    // The digits test also turns away mmcblk0p1 and mmcblk0boot0.
    if (startsWith(name, "mmcblk", rest) && allDigits(rest)) {
        out = {EDiskKind::Mmc, std::stoull(rest), 0, {}, name};
        return true;
    }
    if (startsWith(name, "loop", rest) && allDigits(rest) && loopHasBackingFile(sysEntry)) {
        out = {EDiskKind::Loop, std::stoull(rest), 0, {}, name};
        return true;
    }
    return false;
}

} // namespace

std::vector<std::string> ListBlockDevices(const std::string& sysBlockDir, const std::string& devDir)
{
    std::vector<TDiskName> disks;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable directory from throwing; the result is
    // then what was read up to that point.
    for (fs::directory_iterator it(sysBlockDir, ec), end; !ec && it != end; it.increment(ec)) {
        TDiskName disk;
        if (parseDiskName(it->path().filename().string(), it->path(), disk))
            disks.push_back(disk);
    }
    std::sort(disks.begin(), disks.end());
    std::vector<std::string> paths;
    for (const TDiskName& d : disks)
        paths.push_back((fs::path(devDir) / d.name).string());
    return paths;
}

std::vector<std::string> ListDiskImages(const std::string& list)
{
    std::vector<std::string> paths;
    size_t from = 0;
    // from may equal the size after a trailing colon; that last item is empty and dropped. "a::b:"
    // gives a and b.
    while (from <= list.size()) {
        size_t to = list.find(':', from);
        if (to == std::string::npos)
            to = list.size();
        if (to > from)
            paths.push_back(list.substr(from, to - from));
        from = to + 1;
    }
    return paths;
}

std::vector<std::string> ListDrives()
{
    std::vector<std::string> drives = ListBlockDevices();
    if (const char* images = std::getenv(kDiskImagesVariable)) {
        for (std::string& p : ListDiskImages(images))
            drives.push_back(std::move(p));
    }
    std::set<std::string> seen;
    std::vector<std::string> unique;
    for (std::string& p : drives) {
        // insert copies the path before it is moved on, and the first occurrence keeps its place.
        // Paths are compared as text, so two spellings of one file both stay.
        if (seen.insert(p).second)
            unique.push_back(std::move(p));
    }
    return unique;
}
