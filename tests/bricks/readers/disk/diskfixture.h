#pragma once

#include "bricks/readers/file/indexrecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

// Recorder disks made at run time: an MBR with a disk signature and one type-0x83 entry, and an
// ext2/ext3 file system made by mke2fs straight from a folder tree holding "videodata" with the
// recordings' data, tag, activity ("30m") and event files. Archives come from vrc3gen; tag,
// activity and event files are written with the shared record codecs.
namespace diskfixture {

// The files of one recording, named "<number>.<extension>".
struct TRecordingFiles
{
    QString number;
    QString dataExtension = QStringLiteral("vrc3");
    QByteArray data;
    QVector<TIndexChunk> tags;     // written as "<number>.id3"
    QVector<TIndexChunk> activity; // written as "<number>.30m" when not empty
    QList<TIndexEvent> events;     // written as "<number>.evt" when not empty
    QByteArray videoEs;            // the elementary stream of channel 0 as recorded (not written)
};

struct TEventAt
{
    uint32_t time = 0; // seconds
    uint8_t channel = 250;
    QByteArray text;
};

// A recording made by vrc3gen: small MPEG-4 video on channel 0, IMA ADPCM sound on 16, text on
// 128, with activity levels in the video records. Tags come from the archive's index blocks
// (offset, time, and the activity of each chunk's records), the activity file holds one record
// per two chunks, the event file the given events.
struct TGenerated
{
    uint32_t start = 1700000000; // seconds
    int durationMs = 9000;
    QByteArray name = "disk recording";
    bool withSound = true;
    QList<TEventAt> events;
    bool activityFile = false;
};
TRecordingFiles GeneratedRecording(const QString& number, const TGenerated& spec);
// The tag records of a data file: one per index block, with the activity of its chunk's records.
QVector<TIndexChunk> TagsOfArchive(const QByteArray& archive);

struct TDiskSpec
{
    QString name; // folder under the test's temporary folder
    QString fsType = QStringLiteral("ext3");
    int blockSize = 1024;
    uint64_t fsBytes = 8ull << 20;
    uint64_t partitionStart = 1ull << 20;
    uint32_t signature = 0x5eed0001;
    QString uuid = QStringLiteral("0badc0de-1234-5678-9abc-def012345678");
    QString label = QStringLiteral("KARN REC");
    QString folder = QStringLiteral("/"); // "/" or a root sub-folder holding "videodata"
};

struct TDisk
{
    TDiskSpec spec;
    QString path;
    QString tree;  // the folder mke2fs copied
    QString error; // empty when the disk was made
    // "signature:uuid@folder" as the launcher writes it.
    QString PartitionName() const;
    QString DataFolder() const;    // the tree's "videodata"
    QString DebugfsTarget() const; // "path?offset=N"
};

// Writes the recordings' files into a folder.
void WriteRecordings(const QString& dataFolder, const QList<TRecordingFiles>& recordings);
// Makes the disk: the recordings go into the recorder folder's "videodata"; `extra` may add files
// to the tree (its root given) before mke2fs runs.
TDisk MakeDisk(const TDiskSpec& spec, const QList<TRecordingFiles>& recordings,
               const std::function<void(const QString& tree)>& extra = {});

bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

} // namespace diskfixture
