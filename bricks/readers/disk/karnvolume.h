#pragma once

#include "bricks/readers/disk/diskentry.h"
#include "bricks/readers/ext2/ext3folderfile.h"
#include "bricks/readers/ext2/ext3volume.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// A recorder's view of an ext2/ext3 partition: the "videodata" folder of the partition's recorder
// folder, its files grouped into recordings (entries), in time order with disjoint time ranges
// [start, end) in milliseconds. Entry numbers are positions in that list, 0 the earliest.
class CKarnVolume : public CExt3Volume
{
public:
    CKarnVolume();
    ~CKarnVolume() override;

    // A recorder volume: Open found at least one complete recording.
    bool IsOpened() const { return mOpened; }
    // False as soon as any data file is of the older format.
    bool IsCurrentFormat() const { return mCurrentFormat; }

    int32_t EntryCount() const { return int32_t(mEntries.size()); }
    TDiskEntry& Entry(int32_t i) { return *mEntries[size_t(i)]; }
    const TDiskEntry& Entry(int32_t i) const { return *mEntries[size_t(i)]; }
    uint64_t EntryStart(int32_t i) const { return Entry(i).tag->Start(); }
    uint64_t EntryEnd(int32_t i) const { return Entry(i).tag->End(); }

    // The first entry with start <= t < end, else -1.
    int32_t FindEntry(uint64_t t) const;
    // The first entry that starts after t, else -1.
    int32_t FindEntryAfter(uint64_t t) const;
    // The latest entry that ends at or before t, else -1.
    int32_t FindEntryBefore(uint64_t t) const;

    // The names "videodata" may hold: a hexadecimal number below 2^31, a dot, one of the five
    // extensions (anything after a second dot is ignored).
    enum class eFileRole
    {
        None,
        Data,
        OldData,
        Tags,
        Activity,
        Events
    };
    static eFileRole ParseName(const QString& name, uint32_t& number);

protected:
    bool OnOpened() override;

private:
    uint32_t FindDataFolder(CExt3FolderFile& folder);
    uint32_t FindDataFolderIn(CExt3FolderFile& root, const QString& name);
    bool CollectFiles(const QList<TExt3FolderEntry>& files);
    void SortEntries();

    bool mOpened = false;
    bool mCurrentFormat = true;
    std::vector<std::unique_ptr<TDiskEntry>> mEntries;
};
