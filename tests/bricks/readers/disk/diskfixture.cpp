/*
 * Builds recorder disks for tests, from a generated archive to a partitioned image file.
 * GeneratedRecording makes the archive and derives tags, activity and events from it; MakeDisk
 * writes these as files into a folder tree and lets mke2fs copy the tree into the image. The tree
 * must therefore be complete before mke2fs runs. Archives are kept for the life of the process, so
 * equal requests are generated once. A failure while making the image is reported in TDisk::error,
 * while a failed archive ends the process.
 */
#include "tests/bricks/readers/disk/diskfixture.h"

#include "tools/vrc3gen/archive.h"
#include "tests/bricks/readers/ext2/ext2fixture.h"
#include "bricks/messages/container/streamreader.h"
#include "bricks/readers/ext2/partitionfinder.h"
#include "bricks/readers/file/evtcodec.h"
#include "bricks/readers/file/id3codec.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

namespace diskfixture {

// Makes the parent folders first and replaces an existing file. A short write returns false; empty
// bytes give an empty file and true.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each index block opens a new tag, and the records after it add their activity to that tag.
// Records before the first index block have no tag to go to and are passed over.
QVector<TIndexChunk> TagsOfArchive(const QByteArray& archive)
{
    QVector<TIndexChunk> tags;
    vrc3::cVrc3StreamReader reader(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(archive.constData()), size_t(archive.size())));
    vrc3::cVrc3StreamReader::TItem item;
    while (reader.next(item)) {
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Index) {
            TIndexChunk tag;
            tag.time = item.index.time;
            tag.setOffset(item.offset);
            tag.flags = item.index.items.empty() ? 0 : TIndexChunk::kListsItems;
            tags.append(tag);
        } else if (item.kind == vrc3::cVrc3StreamReader::eItem::Record && !tags.isEmpty()) {
            // The low five flag bits hold half the level, so flags 0xC9 give 9 * 2 = 18 and the
            // highest level is 62. Zero means no activity and is not added.
            const uint8_t level = uint8_t((item.record.head.flags & 31) * 2);
            if (level > 0)
                tags.last().addActivity(item.record.head.channel, level);
        }
    }
    return tags;
}

namespace {

struct TArchiveMade
{
    QByteArray archive;
    QByteArray videoEs;
};

// Returns the archive for these settings, generating it on the first request only. The reference
// stays good because std::map does not move its entries when others are added.
const TArchiveMade& generatedArchive(const TGenerated& g)
{
    static std::map<QString, TArchiveMade> made;
    // The key must name every setting that shapes the archive, or a request would get another
    // one's bytes. The activityFile setting is absent because GeneratedRecording applies it
    // afterwards.
    QString key = QStringLiteral("%1/%2/%3/%4")
                      .arg(g.start)
                      .arg(g.durationMs)
                      .arg(QString::fromUtf8(g.name))
                      .arg(g.withSound);
    for (const TEventAt& e : g.events)
        key += QStringLiteral("/%1:%2:%3").arg(e.time).arg(e.channel).arg(QString::fromUtf8(e.text));
    auto it = made.find(key);
    if (it != made.end())
        return it->second;
    TGenSpec spec;
    spec.name = g.name;
    spec.start = g.start;
    spec.durationMs = g.durationMs;
    spec.video = {{0, eVideoCodec::Mpeg4, 160, 120, 5, {}}};
    if (g.withSound)
        spec.sound = {{16, true, 8000, 440}};
    spec.text = {{128, "second %1"}};
    // Events come with absolute seconds but the generator takes milliseconds from the start:
    // 1700000003 with a start of 1700000000 becomes 3000.
    for (const TEventAt& e : g.events)
        spec.events.append({e.channel, int(e.time - g.start) * 1000, e.text});
    spec.activity = true;
    // The map grows by one with each archive made, so its size gives every dump a folder of its
    // own.
    spec.dumpDir = ovtest::tempDir() + QStringLiteral("/es/%1").arg(made.size());
    QDir().mkpath(spec.dumpDir);
    TArchiveMade result;
    QString error;
    if (!generateArchive(spec, result.archive, error))
        qFatal("vrc3gen failed: %s", qPrintable(error));
    result.videoEs = ReadFile(spec.dumpDir + "/0.es");
    return made.emplace(key, result).first->second;
}

} // namespace

TRecordingFiles GeneratedRecording(const QString& number, const TGenerated& g)
{
    TRecordingFiles r;
    r.number = number;
    const TArchiveMade& made = generatedArchive(g);
    r.data = made.archive;
    r.videoEs = made.videoEs;
    r.tags = TagsOfArchive(r.data);
    if (g.activityFile) {
        // Joins tags in pairs under the time of the first. With an odd number the last stands
        // alone: 5 tags give 3 records.
        for (qsizetype i = 0; i < r.tags.size(); i += 2) {
            TIndexChunk coarse;
            coarse.time = r.tags[i].time;
            for (qsizetype j = i; j < std::min(i + 2, r.tags.size()); ++j)
                for (int p = 0; p < r.tags[j].usedPairs(); ++p)
                    coarse.addActivity(r.tags[j].pairs[size_t(p)].channel, r.tags[j].pairs[size_t(p)].level);
            r.activity.append(coarse);
        }
    }
    // Events of the same second share one record, with count kept equal to the number of texts.
    // Only the last record is compared, so events must be given with equal times next to each
    // other.
    for (const TEventAt& e : g.events) {
        if (!r.events.isEmpty() && r.events.last().time == e.time) {
            r.events.last().texts.append({e.channel, e.text});
            ++r.events.last().count;
        } else {
            r.events.append({e.time, 0, 1, {{e.channel, e.text}}});
        }
    }
    return r;
}

void WriteRecordings(const QString& dataFolder, const QList<TRecordingFiles>& recordings)
{
    QDir().mkpath(dataFolder);
    for (const TRecordingFiles& r : recordings) {
        const QString base = dataFolder + "/" + r.number + ".";
        WriteFile(base + r.dataExtension, r.data);
        WriteFile(base + "id3", id3codec::encodeFile(r.tags));
        if (!r.activity.isEmpty())
            WriteFile(base + "30m", id3codec::encodeFile(r.activity));
        if (!r.events.isEmpty())
            WriteFile(base + "evt", evtcodec::encodeFile(r.events));
    }
}

// The leading :: is needed: inside the member its own name hides the free function.
QString TDisk::PartitionName() const
{
    return ::PartitionName(spec.signature, ext2fixture::UuidHex(spec.uuid), spec.folder);
}

// The root folder "/" is handled apart, since joining it like a sub-folder would put extra slashes
// in the path.
QString TDisk::DataFolder() const
{
    return spec.folder == QLatin1String("/") ? tree + "/videodata" : tree + "/" + spec.folder + "/videodata";
}

QString TDisk::DebugfsTarget() const
{
    return QStringLiteral("%1?offset=%2").arg(path).arg(spec.partitionStart);
}

TDisk MakeDisk(const TDiskSpec& spec, const QList<TRecordingFiles>& recordings,
               const std::function<void(const QString& tree)>& extra)
{
    TDisk disk;
    disk.spec = spec;
    const QString dir = ovtest::tempDir() + "/disks/" + spec.name;
    // Files left from an earlier disk of this name would otherwise be copied into the new one. Two
    // disks in one test need different names.
    QDir(dir).removeRecursively();
    disk.tree = dir + "/tree";
    disk.path = dir + "/disk.img";
    QDir().mkpath(disk.tree);
    if (!recordings.isEmpty())
        WriteRecordings(disk.DataFolder(), recordings);
    if (extra)
        extra(disk.tree);
    QFile image(disk.path);
    // The image covers the space before the partition as well: 1 MiB + 8 MiB = 9 MiB with the
    // defaults.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(spec.partitionStart + spec.fsBytes))) {
        disk.error = QStringLiteral("cannot make the image file");
        return disk;
    }
    image.close();
    // The MBR counts in sectors of 512 bytes, 2048 and 16384 by default, so both values must be
    // multiples of 512.
    if (!ext2fixture::WriteMbr(disk.path, spec.signature, 0x83, spec.partitionStart / 512,
                               spec.fsBytes / 512)) {
        disk.error = QStringLiteral("cannot write the MBR");
        return disk;
    }
    // Here the offset is in bytes but the closing size is in blocks: 8 MiB / 1024 = 8192. The
    // offset also keeps mke2fs away from the MBR already written, and -F lets it work on a plain
    // file.
    const QStringList args{"-q",      "-F",
                           "-t",      spec.fsType,
                           "-b",      QString::number(spec.blockSize),
                           "-U",      spec.uuid,
                           "-L",      spec.label,
                           "-E",      QStringLiteral("offset=%1").arg(spec.partitionStart),
                           "-d",      disk.tree,
                           disk.path, QString::number(spec.fsBytes / uint64_t(spec.blockSize))};
    const ovtest::RunResult r = ovtest::run(ext2fixture::Tool(QStringLiteral("mke2fs")), args);
    if (r.exitCode != 0 || r.crashed)
        disk.error = QStringLiteral("mke2fs failed: ") + QString::fromLocal8Bit(r.err + r.out);
    return disk;
}

} // namespace diskfixture
