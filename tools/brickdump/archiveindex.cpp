/*
 * Records where the headers and chunks of archive files lie and finds chunks by time. Open lists
 * the files, has Scan walk each one through a memory mapping, and keeps the entries that have
 * chunks, sorted by start. FindChunk turns a time in milliseconds into a position, with the entry
 * index in the upper 32 bits and the chunk index in the lower, and EntryOf and Chunk turn it back
 * into pointers. Positions and pointers refer to the current table, so another Open makes them
 * stale.
 */
#include "archiveindex.h"

#include "messages/container/headerblock.h"
#include "messages/container/streamreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace vrc3;

bool cDumpArchiveIndex::Open(const QString& path, QString& error)
{
    mEntries.clear();
    mFiles.clear();
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("%1: no such file or folder").arg(path);
        return false;
    }
    if (info.isDir()) {
        const QDir dir(path);
        for (const QString& name :
             dir.entryList({QStringLiteral("*.vrc3"), QStringLiteral("*.vrc")}, QDir::Files, QDir::Name))
            mFiles << dir.filePath(name);
        if (mFiles.isEmpty()) {
            error = QStringLiteral("%1: no archive files in the folder").arg(path);
            return false;
        }
    } else {
        mFiles << path;
    }

    bool anyHeader = false;
    for (const QString& file : mFiles) {
        TEntry entry;
        if (!Scan(file, entry, error))
            return false;
        // Noted before the skip below: a file with headers but no chunks still proves this is an
        // archive, though it gets no entry. Open can therefore succeed with an empty table. In
        // return, every kept entry has at least one chunk, which the searches for a last chunk
        // rely on.
        anyHeader = anyHeader || !entry.headers.empty();
        if (entry.chunks.empty())
            continue;
        mMinStart = std::min(mMinStart, entry.start);
        mMaxEnd = std::max(mMaxEnd, entry.end);
        mEntries.push_back(std::move(entry));
    }
    if (!anyHeader) {
        error = QStringLiteral("%1: not an archive (no header block)").arg(path);
        return false;
    }
    // Entries that start in the same second keep their name order. Positions are indexes into this
    // order, so it must be settled before any are given out.
    std::stable_sort(mEntries.begin(), mEntries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.start < b.start; });
    return true;
}

bool cDumpArchiveIndex::Scan(const QString& file, TEntry& entry, QString& error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(file, f.errorString());
        return false;
    }
    entry.path = file;
    entry.size = uint64_t(f.size());
    // An empty file cannot be mapped. It counts as a file without headers or chunks, not as an
    // error.
    if (entry.size == 0)
        return true;
    const uchar* mapped = f.map(0, f.size());
    if (!mapped) {
        error = QStringLiteral("%1: cannot be mapped: %2").arg(file, f.errorString());
        return false;
    }
    cVrc3StreamReader reader({mapped, size_t(entry.size)});
    cVrc3StreamReader::TItem item;
    // Each header and chunk ends where the next header or index block begins.
    auto closeOpen = [&](uint64_t at) {
        // An end of 0 marks a block still open. With a header at 0, index blocks at 100 and 500
        // and a file of 900 bytes, the header ends at 100 and the chunks cover 100 to 500 and 500
        // to 900.
        if (!entry.headers.empty() && entry.headers.back().end == 0)
            entry.headers.back().end = at;
        if (!entry.chunks.empty() && entry.chunks.back().end == 0)
            entry.chunks.back().end = at;
    };
    while (reader.next(item)) {
        if (item.kind == cVrc3StreamReader::eItem::Header) {
            closeOpen(item.offset);
            entry.headers.push_back({item.offset, 0});
            const HDR_T record = headerRecord(item.header);
            // Sets one bit per stream in use, gathered over all headers of the file: stream 10 is
            // bit 2 of byte 1.
            for (int ch = 0; ch < HDR_T::kStreams; ++ch)
                if (record.streams[size_t(ch)].type != 0)
                    entry.channels[size_t(ch) / 8] |= uint8_t(1u << (ch % 8));
        } else if (item.kind == cVrc3StreamReader::eItem::Index) {
            closeOpen(item.offset);
            // The end marker closes the last chunk but does not start one.
            if (item.index.isEndMarker())
                continue;
            TChunk chunk;
            chunk.time = item.index.time;
            chunk.offset = item.offset;
            chunk.header = int(entry.headers.size()) - 1;
            entry.chunks.push_back(chunk);
            entry.start = std::min(entry.start, chunk.time);
            entry.end = std::max(entry.end, chunk.time);
        }
    }
    closeOpen(entry.size);
    // The entry holds offsets only, so nothing in it points into the mapping.
    f.unmap(const_cast<uchar*>(mapped));
    return true;
}

const cDumpArchiveIndex::TEntry* cDumpArchiveIndex::EntryOf(uint64_t position) const
{
    // All bits set is the position FindChunk leaves when it finds nothing.
    if (position == ~uint64_t(0))
        return nullptr;
    const uint64_t e = position >> 32;
    return e < mEntries.size() ? &mEntries[e] : nullptr;
}

const cDumpArchiveIndex::TChunk* cDumpArchiveIndex::Chunk(uint64_t position) const
{
    const TEntry* entry = EntryOf(position);
    const uint64_t c = position & 0xFFFFFFFFu;
    return entry && c < entry->chunks.size() ? &entry->chunks[c] : nullptr;
}

bool cDumpArchiveIndex::FindChunk(uint64_t t, uint32_t mode, bool forward, uint64_t& position,
                                  uint64_t& time) const
{
    position = ~uint64_t(0);
    time = 0;
    auto found = [&](size_t e, size_t c) {
        position = uint64_t(e) << 32 | uint64_t(c);
        time = uint64_t(mEntries[e].chunks[c].time) * 1000;
        return true;
    };
    if (mEntries.empty())
        return false;

    int containing = -1;
    // The loop runs on after a match, so where entries overlap the one that starts last wins.
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (uint64_t(mEntries[i].start) * 1000 <= t && t <= uint64_t(mEntries[i].end) * 1000)
            containing = int(i);
    if (containing >= 0) {
        const size_t i = size_t(containing);
        const std::vector<TChunk>& chunks = mEntries[i].chunks;
        const size_t n = chunks.size();
        // Names chunk k of entry i, or the last chunk of the entry before when k lies before chunk 0.
        auto named = [&](long k) {
            if (k >= 0)
                return found(i, size_t(k));
            if (i == 0)
                return false;
            return found(i - 1, mEntries[i - 1].chunks.size() - 1);
        };
        // With chunks at 10, 20 and 30 s and t = 25000, the match is at k = 2: chunk 1 holds t,
        // forward gives chunk 2, backward chunk 0. At k = 0 prev equals cur, so inPrev is false
        // and k - 1 cannot wrap.
        for (size_t k = 0; k < n; ++k) {
            const uint64_t prev = uint64_t(chunks[k == 0 ? 0 : k - 1].time) * 1000;
            const uint64_t cur = uint64_t(chunks[k].time) * 1000;
            const bool inPrev = prev <= t && t < cur;
            const bool last = k + 1 == n && cur <= t;
            if (mode != 2) {
                if (inPrev)
                    return found(i, k - 1);
                if (last)
                    return found(i, k);
            } else if (forward) {
                if (inPrev)
                    return found(i, k);
            } else {
                if (inPrev)
                    return named(long(k) - 2);
                if (last)
                    return named(long(k) - 1);
            }
        }
        // Forward from the last chunk goes on to the first chunk of the next entry.
        if (mode == 2 && forward && i + 1 < mEntries.size())
            return found(i + 1, 0);
        return false;
    }
    if (t < uint64_t(mMinStart) * 1000 || t > uint64_t(mMaxEnd) * 1000)
        return false;
    // Here t lies in a gap. For entries of 10 to 20 s and 40 to 50 s and t = 30000, this gives the
    // first chunk of the second, even in the mode that asks for the holding chunk.
    if (mode != 2 || forward) {
        for (size_t i = 0; i < mEntries.size(); ++i)
            if (t <= uint64_t(mEntries[i].start) * 1000)
                return found(i, 0);
        return false;
    }
    // Backward takes the last chunk of the nearest earlier entry in start order. The test comes
    // before the decrement, so the unsigned index stops at 0.
    for (size_t i = mEntries.size(); i-- > 0;)
        if (uint64_t(mEntries[i].end) * 1000 <= t)
            return found(i, mEntries[i].chunks.size() - 1);
    return false;
}
