/*
 * Builds the time-ordered list of a volume's recordings and looks them up by time. OnOpened goes
 * from the root folder to the data folder, CollectFiles groups the files there by the number in
 * their names, and SortEntries orders the complete recordings; only then can each be clipped to
 * the start of the next. The searches scan that list and return an index, or -1 for none, so an
 * index holds only until the list is rebuilt.
 */
#include "bricks/readers/disk/karnvolume.h"

#include "bricks/readers/ext2/partitionscaner.h"

#include <algorithm>
#include <map>

namespace {

// The value of a run of hexadecimal digits that fits a signed 32-bit number.
bool readHexNumber(QStringView text, uint32_t& number)
{
    if (text.isEmpty())
        return false;
    uint64_t v = 0;
    for (QChar c : text) {
        const int d = c >= u'0' && c <= u'9'   ? c.unicode() - u'0'
                      : c >= u'a' && c <= u'f' ? c.unicode() - u'a' + 10
                      : c >= u'A' && c <= u'F' ? c.unicode() - u'A' + 10
                                               : -1;
        if (d < 0)
            return false;
        v = v * 16 + uint64_t(d);
        // Checked after each digit, so v cannot overflow however long the name is: 7FFFFFFF
        // passes, 80000000 is refused, and leading zeros do no harm.
        if (v > 0x7FFFFFFFu)
            return false;
    }
    number = uint32_t(v);
    return true;
}

} // namespace

CKarnVolume::CKarnVolume() = default;

// The entries' files refer to this volume, so they go before its base.
CKarnVolume::~CKarnVolume()
{
    mEntries.clear();
}

// Reads the number before the first dot and the extension up to a second one, if there is one:
// "1A.vrc3.x" gives 26 and Data. The digits may be in either case, but the extension must be lower
// case.
CKarnVolume::eFileRole CKarnVolume::ParseName(const QString& name, uint32_t& number)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0 || !readHexNumber(QStringView(name).left(dot), number))
        return eFileRole::None;
    QStringView ext = QStringView(name).mid(dot + 1);
    const qsizetype second = ext.indexOf(QLatin1Char('.'));
    if (second >= 0)
        ext = ext.left(second);
    if (ext == u"vrc3")
        return eFileRole::Data;
    if (ext == u"vrc")
        return eFileRole::OldData;
    if (ext == u"id3")
        return eFileRole::Tags;
    if (ext == u"30m")
        return eFileRole::Activity;
    if (ext == u"evt")
        return eFileRole::Events;
    return eFileRole::None;
}

bool CKarnVolume::OnOpened()
{
    // Cleared first, so that every early return leaves the volume closed with an empty list.
    mOpened = false;
    mEntries.clear();
    CExt3FolderFile root(this, kRootInode);
    if (!root.Rewind())
        return false;
    const QString& folder = Partition().recorderFolder;
    // A folder of "/" means that the data folder lies directly under the root; any other name is a
    // folder to step through first. Inode 0 stands for not found.
    const uint32_t dataInode =
        folder == QLatin1String("/") ? FindDataFolder(root) : FindDataFolderIn(root, folder);
    if (dataInode == 0)
        return false;
    CExt3FolderFile data(this, dataInode);
    QList<TExt3FolderEntry> files;
    if (!data.Rewind())
        return false;
    data.ListEntries(kExt2FileTypeRegular, files);
    if (files.isEmpty() || !CollectFiles(files))
        return false;
    SortEntries();
    // Needs the sorted order, since each recording is bounded by its successor's start. The
    // reader's binary search over the ends relies on them ascending.
    for (size_t i = 1; i < mEntries.size(); ++i)
        mEntries[i - 1]->tag->ClipEnd(mEntries[i]->tag->Start());
    mOpened = true;
    return true;
}

uint32_t CKarnVolume::FindDataFolder(CExt3FolderFile& folder)
{
    QList<TExt3FolderEntry> folders;
    folder.ListEntries(kExt2FileTypeFolder, folders);
    for (const TExt3FolderEntry& e : folders)
        if (e.name == QLatin1String(kRecorderDataFolder))
            return e.inode;
    return 0;
}

uint32_t CKarnVolume::FindDataFolderIn(CExt3FolderFile& root, const QString& name)
{
    QList<TExt3FolderEntry> folders;
    root.ListEntries(kExt2FileTypeFolder, folders);
    for (const TExt3FolderEntry& e : folders) {
        // The first folder with the right name decides: if it has no data folder, the search ends
        // with 0.
        if (e.name != name || e.name == QLatin1String(".") || e.name == QLatin1String(".."))
            continue;
        CExt3FolderFile sub(this, e.inode);
        return sub.Rewind() ? FindDataFolder(sub) : 0;
    }
    return 0;
}

bool CKarnVolume::CollectFiles(const QList<TExt3FolderEntry>& files)
{
    std::map<uint32_t, std::unique_ptr<TDiskEntry>> byNumber;
    for (const TExt3FolderEntry& file : files) {
        uint32_t number = 0;
        const eFileRole role = ParseName(file.name, number);
        if (role == eFileRole::None)
            continue;
        // Files may come in any order: the first with a number creates the entry and the others
        // fill it in, so "1A.vrc3" and "1a.id3" meet under 26. A second data or event file with
        // the same number replaces the first.
        std::unique_ptr<TDiskEntry>& entry = byNumber[number];
        if (!entry) {
            entry = std::make_unique<TDiskEntry>();
            entry->number = number;
        }
        switch (role) {
        case eFileRole::Data:
        case eFileRole::OldData:
            entry->data = std::make_unique<CDataFile>(this, file.inode);
            if (role == eFileRole::OldData) {
                // One old data file marks the whole volume, while each data file also keeps a flag
                // of its own.
                mCurrentFormat = false;
                entry->data->SetCurrentFormat(false);
            }
            break;
        case eFileRole::Tags:
        case eFileRole::Activity:
            // Either the tag file or the activity file may come first, so whichever does creates
            // the object they share.
            if (!entry->tag)
                entry->tag = std::make_unique<CTagFile>();
            if (role == eFileRole::Tags)
                entry->tag->Open(this, file.inode);
            else
                entry->tag->SetActivityInode(file.inode);
            break;
        case eFileRole::Events:
            entry->events = std::make_unique<CEventFile>(this, file.inode);
            break;
        case eFileRole::None:
            break;
        }
    }
    // A recording needs its data and a tag file with at least one whole record.
    for (auto& [number, entry] : byNumber) {
        // This test is what lets other code use data and tag without a null check; entries that
        // fail it are freed with the map.
        if (entry->data && entry->data->Size() > 0 && entry->tag && entry->tag->Count() > 0)
            mEntries.push_back(std::move(entry));
    }
    return !mEntries.empty();
}

void CKarnVolume::SortEntries()
{
    // Equal starts are ordered by the data file's change time. If that is equal too, the stable
    // sort keeps the map's order, by ascending number.
    std::stable_sort(mEntries.begin(), mEntries.end(), [](const auto& a, const auto& b) {
        if (a->tag->Start() != b->tag->Start())
            return a->tag->Start() < b->tag->Start();
        return a->data->ChangeTime() < b->data->ChangeTime();
    });
}

int32_t CKarnVolume::FindEntry(uint64_t t) const
{
    // The end is exclusive: a recording from 100 to 200 holds 100 but not 200.
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (EntryStart(int32_t(i)) <= t && t < EntryEnd(int32_t(i)))
            return int32_t(i);
    return -1;
}

int32_t CKarnVolume::FindEntryAfter(uint64_t t) const
{
    // Strictly later starts only; the list is in time order, so the first match is the nearest.
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (EntryStart(int32_t(i)) > t)
            return int32_t(i);
    return -1;
}

int32_t CKarnVolume::FindEntryBefore(uint64_t t) const
{
    // The index is tested before it is decremented, so the unsigned loop stops after entry 0. An
    // end equal to t counts as before it, because ends are exclusive.
    for (size_t i = mEntries.size(); i-- > 0;)
        if (EntryEnd(int32_t(i)) <= t)
            return int32_t(i);
    return -1;
}
