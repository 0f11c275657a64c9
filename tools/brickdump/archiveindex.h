#pragma once

#include "messages/container/format.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

// Where the chunks of an archive file or folder lie: one entry per archive file, its header
// blocks and its chunks (each from its index block to the next header or index block), found by
// walking the files with the container library. This is all the feeder needs to answer chunk
// requests the way an archive reader does.
class cDumpArchiveIndex
{
public:
    struct THeader
    {
        uint64_t offset = 0;
        uint64_t end = 0; // the next header or index block
    };
    struct TChunk
    {
        uint32_t time = 0; // s
        uint64_t offset = 0;
        uint64_t end = 0;
        int header = -1; // the header block before it, -1 when none
    };
    struct TEntry
    {
        QString path;
        uint64_t size = 0;
        std::vector<THeader> headers;
        std::vector<TChunk> chunks;
        uint32_t start = 0xFFFFFFFFu; // s
        uint32_t end = 0;             // s
        std::array<uint8_t, 32> channels{};
    };

    // Opens an archive file, or every ".vrc3" and ".vrc" file of a folder. False with a message
    // when the path cannot be read or holds no archive header at all.
    bool Open(const QString& path, QString& error);

    const std::vector<TEntry>& Entries() const { return mEntries; }
    // The files of the path in the order they were looked at (a folder's in name order).
    const QStringList& Files() const { return mFiles; }

    // The chunk that holds t (mode 1) or the one next to it in the direction (mode 2); position
    // is entry << 32 | chunk. False when there is none.
    bool FindChunk(uint64_t t, uint32_t mode, bool forward, uint64_t& position, uint64_t& time) const;
    const TChunk* Chunk(uint64_t position) const;
    const TEntry* EntryOf(uint64_t position) const;

private:
    bool Scan(const QString& file, TEntry& entry, QString& error);

    std::vector<TEntry> mEntries;
    QStringList mFiles;
    uint32_t mMinStart = 0x7FFFFFFFu;
    uint32_t mMaxEnd = 0;
};
