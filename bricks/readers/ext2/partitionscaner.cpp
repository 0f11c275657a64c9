/*
 * Once the volume is usable, lists the sub-folders of its root and looks one level down for the
 * data folder, keeping the names for the partition finder.
 */
#include "bricks/readers/ext2/partitionscaner.h"

#include "bricks/readers/ext2/ext3folderfile.h"

namespace {

bool holdsDataFolder(const QList<TExt3FolderEntry>& folders)
{
    for (const TExt3FolderEntry& e : folders) {
        if (e.name == QLatin1String(kRecorderDataFolder))
            return true;
    }
    return false;
}

} // namespace

bool CExt3PartitionScaner::OnOpened()
{
    m_folders.clear();
    m_uuidText.clear();
    CExt3FolderFile root(this, kRootInode);
    // An unreadable root makes Open fail, whereas an unreadable sub-folder below is merely left
    // out.
    if (!root.Rewind())
        return false;
    QList<TExt3FolderEntry> subFolders;
    root.ListEntries(kExt2FileTypeFolder, subFolders);
    if (holdsDataFolder(subFolders))
        m_folders << QStringLiteral("/");
    for (const TExt3FolderEntry& e : subFolders) {
        // In the root both names lead back to the root itself, which would then be listed again
        // under them.
        if (e.name == QLatin1String(".") || e.name == QLatin1String(".."))
            continue;
        CExt3FolderFile sub(this, e.inode);
        QList<TExt3FolderEntry> inner;
        if (sub.Rewind() && sub.ListEntries(kExt2FileTypeFolder, inner) && holdsDataFolder(inner))
            m_folders << e.name;
    }
    if (!m_folders.isEmpty())
        m_uuidText = FileSystemUuid();
    return true;
}
