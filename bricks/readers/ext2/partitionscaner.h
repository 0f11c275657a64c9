#pragma once

#include "bricks/readers/ext2/ext3volume.h"

#include <QString>
#include <QStringList>

// Examines one partition for recorder folders: "/" when the root holds "videodata", then each
// root sub-folder that holds "videodata", in directory order. The UUID text is filled only when
// a folder was found.
class CExt3PartitionScaner : public CExt3Volume
{
public:
    const QString& UuidText() const { return m_uuidText; }
    const QString& VolumeId() const { return m_uuidText; }
    const QStringList& Folders() const { return m_folders; }
    bool HasFolder(const QString& name) const { return m_folders.contains(name); }

protected:
    bool OnOpened() override;

private:
    QString m_uuidText;
    QStringList m_folders;
};

inline constexpr char kRecorderDataFolder[] = "videodata";
