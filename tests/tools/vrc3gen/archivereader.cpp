/*
 * Turns an archive on disk into whole records per channel, and runs the two outside programs the
 * tests need. The file is loaded at once and walked from front to back; index blocks, archive
 * headers and records are sorted into the result as they come. A record cut into pieces waits in a
 * map keyed by channel until its last piece arrives, so pieces of different channels may
 * interleave.
 */
#include "tests/tools/vrc3gen/archivereader.h"

#include "tests/support/testenv.h"

#include <QFile>

#include <gtest/gtest.h>

QByteArray TReadArchive::joined(int channel) const
{
    QByteArray all;
    auto it = records.find(channel);
    if (it == records.end())
        return all;
    for (const TReadRecord& r : it->second)
        all += r.bytes;
    return all;
}

TReadArchive readArchive(const QString& path)
{
    TReadArchive a;
    QFile f(path);
    // A file that does not open gives an empty result with ok still false.
    if (!f.open(QIODevice::ReadOnly))
        return a;
    // The reader must walk this member and not a local buffer, since views into these bytes
    // outlive the function. Changing the array later would leave them dangling.
    a.file = f.readAll();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(a.file.constData()), a.file.size());
    vrc3::cVrc3StreamReader reader(bytes);
    vrc3::cVrc3StreamReader::TItem item;
    std::map<int, TReadRecord> pending;
    while (reader.next(item)) {
        a.items.push_back(item);
        switch (item.kind) {
        case vrc3::cVrc3StreamReader::eItem::Header:
            a.header = item.header;
            break;
        case vrc3::cVrc3StreamReader::eItem::Index:
            // End markers stay visible in items only, so the size of indexes counts real chunks.
            if (!item.index.isEndMarker())
                a.indexes.push_back(item.index);
            break;
        case vrc3::cVrc3StreamReader::eItem::ArchiveHeader:
            a.archiveHeaders.emplace_back(item.offset, item.archiveHeader);
            break;
        case vrc3::cVrc3StreamReader::eItem::Record: {
            const vrc3::TVrc3Record& r = item.record;
            const QByteArray b(reinterpret_cast<const char*>(r.bytes.data()), qsizetype(r.bytes.size()));
            const uint8_t cls = r.pieceClass();
            if (cls == vrc3::kPieceWhole || cls == vrc3::kPieceFirst) {
                TReadRecord rec;
                // The latest index block owns the record; a record ahead of the first one gets -1.
                rec.chunk = int(a.indexes.size()) - 1;
                rec.channel = r.head.channel;
                rec.flags = r.head.flags;
                rec.hasVideoHead = r.hasVideoHead;
                rec.timeOffset = r.timeOffset;
                rec.frameType = r.frameType;
                rec.pieces = 1;
                rec.bytes = b;
                if (cls == vrc3::kPieceWhole)
                    a.records[rec.channel].push_back(rec);
                else
                    pending[rec.channel] = rec;
            } else {
                auto p = pending.find(r.head.channel);
                EXPECT_NE(p, pending.end()) << "a piece without its first piece";
                EXPECT_FALSE(r.hasVideoHead);
                // EXPECT_NE above does not stop the function, so the iterator must be checked
                // before it is used.
                if (p == pending.end())
                    break;
                p->second.bytes += b;
                ++p->second.pieces;
                // Only the last piece moves a record into the result. One whose last piece never
                // comes is dropped, so records holds complete ones only.
                if (cls == vrc3::kPieceLast) {
                    a.records[r.head.channel].push_back(p->second);
                    pending.erase(p);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    // This says the file was opened and walked, not that it was intact: a Truncated item leaves it
    // true, so tests look into items for faults.
    a.ok = true;
    return a;
}

bool runGen(const QStringList& args, const QString& out)
{
    const auto r = ovtest::run("vrc3gen", args + QStringList{out}, 300000);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0 && !r.crashed;
}

int ffprobeFrameCount(const QString& file, const QString& format)
{
    const auto r =
        ovtest::run("ffprobe", {"-v", "error", "-f", format, "-count_frames", "-select_streams", "v:0",
                                "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file});
    // No real count is negative, so a failed run cannot pass for one.
    if (r.exitCode != 0)
        return -1;
    return r.out.trimmed().toInt();
}
